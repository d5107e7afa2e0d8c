// Switching the unit tests' code page to Big5 or UTF-8 where the platform has it.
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
// The ANSI code page is UTF-8 where the program's manifest makes it so.
inline bool useUtf8() {
  return GetACP() == CP_UTF8;
}
#else
#include <clocale>

inline bool useBig5() {
  return std::setlocale(LC_CTYPE, "zh_TW.BIG5") != nullptr;
}
inline void useDefaultLocale() {
  std::setlocale(LC_CTYPE, "C");
}
inline bool useUtf8() {
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}
#endif

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_LOCALE_H_
