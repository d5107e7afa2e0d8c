// The fuzzers' invariant check: reports the broken invariant and stops the
// fuzzer on this input.
#ifndef DIRPEEK_TESTS_FUZZ_CHECK_H_
#define DIRPEEK_TESTS_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define check(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // DIRPEEK_TESTS_FUZZ_CHECK_H_
