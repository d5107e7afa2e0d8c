#include "search/volume_stamps.h"

StampOffset stampsOfVolume(const WalkLevel&) {
  return StampOffset::kOwn;
}
