#include "listing/read_errors.h"

bool systemErrorWords(DWORD /*error*/, char* /*out*/, std::size_t /*size*/) {
  return false;
}
