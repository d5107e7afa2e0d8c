// Local time on Windows: each stamp by the zone's rules for its own local
// year, and the zone's bias of the moment for the stamps that take it.
#include <windows.h>

#include <iterator>
#include <mutex>

#include "listing/local_time.h"

namespace {

// The zone as the user set it, with its rules for every year.
struct Zone {
  DYNAMIC_TIME_ZONE_INFORMATION information{};
  bool known = false;
};

Zone currentZone() {
  Zone zone;
  zone.known = GetDynamicTimeZoneInformation(&zone.information) != TIME_ZONE_ID_INVALID;
  return zone;
}

// The zone's rules for `year`, kept for the few years a listing meets:
// reading them takes the registry.
bool rulesOfYear(const Zone& zone, WORD year, TIME_ZONE_INFORMATION* rules) {
  struct Kept {
    WORD year = 0;
    TIME_ZONE_INFORMATION rules;
  };
  static std::mutex mutex;
  static Kept kept[8];
  static std::size_t next = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const Kept& k : kept) {
    if (k.year == year) {
      *rules = k.rules;
      return true;
    }
  }
  DYNAMIC_TIME_ZONE_INFORMATION information = zone.information;
  if (GetTimeZoneInformationForYear(year, &information, rules) == 0) {
    return false;
  }
  kept[next] = Kept{year, *rules};
  next = (next + 1) % std::size(kept);
  return true;
}

enum class ByRules { kConverted, kNoRules, kFailed };

// `utc` in local time by the zone's rules for `year`.
ByRules byRulesOfYear(const Zone& zone, WORD year, const SYSTEMTIME& utc, SYSTEMTIME* local) {
  TIME_ZONE_INFORMATION rules;
  if (!zone.known || !rulesOfYear(zone, year, &rules)) {
    return ByRules::kNoRules;
  }
  return SystemTimeToTzSpecificLocalTime(&rules, &utc, local) != 0 ? ByRules::kConverted
                                                                    : ByRules::kFailed;
}

}  // namespace

// Windows' FileTimeToLocalFileTime gives every stamp the zone's bias of the
// moment it is called. A stamp's own offset is that of the zone's rules for
// its local year (GetTimeZoneInformationForYear takes the year in local
// time), which is what SystemTimeToTzSpecificLocalTimeEx applies; that
// call is not made, since Wine 8 has it only as a stub that ends the process
// (and mingw-w64 declares it only from Windows 8 on, though Windows 7 has
// it). The calendar times hold milliseconds: the offset is that of the
// stamp's millisecond, and so the stamp's own, since zones change their
// offsets at whole seconds.
BOOL stampToLocalTime(const FILETIME* utcTime, FILETIME* localTime) {
  static const Zone zone = currentZone();
  SYSTEMTIME utc;
  if (FileTimeToSystemTime(utcTime, &utc) == 0) {
    return 0;
  }
  // The rules are those of the stamp's local year: the stamp is converted by
  // its UTC year's, and where that gives a time in another year (around New
  // Year), again by that year's.
  SYSTEMTIME local;
  ByRules converted = byRulesOfYear(zone, utc.wYear, utc, &local);
  if (converted == ByRules::kConverted && local.wYear != utc.wYear) {
    converted = byRulesOfYear(zone, local.wYear, utc, &local);
  }
  if (converted == ByRules::kNoRules) {
    // Where the zone's rules for the year cannot be read (a zone with no key
    // of its own in the registry, as Wine makes of some), the stamp takes the
    // zone's bias of the moment, which is still the zone's.
    return FileTimeToLocalFileTime(utcTime, localTime);
  }
  if (converted == ByRules::kFailed) {
    return 0;
  }
  FILETIME localMilliseconds;
  FILETIME utcMilliseconds;
  if (SystemTimeToFileTime(&local, &localMilliseconds) == 0 ||
      SystemTimeToFileTime(&utc, &utcMilliseconds) == 0) {
    return 0;
  }
  const auto ticks = static_cast<std::int64_t>(ticksOf(*utcTime));
  const auto offset = static_cast<std::int64_t>(ticksOf(localMilliseconds)) -
                      static_cast<std::int64_t>(ticksOf(utcMilliseconds));
  if ((offset > 0 && ticks > INT64_MAX - offset) || ticks + offset < 0) {
    return 0;
  }
  *localTime = fileTimeOf(ticks + offset);
  return 1;
}

namespace {

// The zone's bias of the moment, in ticks, as FileTimeToLocalFileTime
// applies it to every stamp, whatever its date: taken once for `offsets`.
// False where it cannot be told.
bool biasOfTheMoment(LocalOffsets& offsets, std::int64_t* bias) {
  std::int64_t taken = offsets.biasOfTheMoment.load(std::memory_order_relaxed);
  if (taken == LocalOffsets::kNoBiasYet) {
    constexpr std::int64_t k2000 = 125911584000000000;  // any stamp will do
    const FILETIME utc = fileTimeOf(k2000);
    FILETIME local;
    if (FileTimeToLocalFileTime(&utc, &local) == 0) {
      return false;
    }
    // The first thread's is every thread's.
    const std::int64_t mine = static_cast<std::int64_t>(ticksOf(local)) - k2000;
    if (offsets.biasOfTheMoment.compare_exchange_strong(taken, mine, std::memory_order_relaxed)) {
      taken = mine;
    }
  }
  *bias = taken;
  return true;
}

}  // namespace

bool byBiasOfTheMoment(LocalOffsets& offsets, const FILETIME& utcTime, SYSTEMTIME* calendar) {
  std::int64_t bias;
  if (!biasOfTheMoment(offsets, &bias)) {
    return false;
  }
  *calendar = SYSTEMTIME{0, 1, 0, 1, 0, 0, 0, 0};
  const auto signedTicks = static_cast<std::int64_t>(ticksOf(utcTime));
  if (signedTicks >= 0 && (bias <= 0 || signedTicks <= INT64_MAX - bias) &&
      signedTicks + bias >= 0) {
    const FILETIME local = fileTimeOf(signedTicks + bias);
    FileTimeToSystemTime(&local, calendar);
  }
  return true;
}
