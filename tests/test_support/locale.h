// Switching the unit tests' code page to Big5 where the platform has it.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_LOCALE_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_LOCALE_H_

#ifdef _WIN32
#include <windows.h>

// The ANSI code page is fixed for the process; it is Big5 when Wine was
// started in a Big5 locale.
inline bool useBig5() {
  return GetACP() == 950;
}
inline void useDefaultLocale() {}
#else
#include <clocale>

inline bool useBig5() {
  return std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
}
inline void useDefaultLocale() {
  std::setlocale(LC_CTYPE, "C");
}
#endif

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_LOCALE_H_
