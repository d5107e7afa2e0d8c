// Faults planted in the POSIX layer's own calls to the system, without a
// file system that fails: the unit tests link the layer with its reads of a
// directory (getdents64, or readdir with the readdir reader) and fstatat
// wrapped (-Wl,--wrap=getdents64,--wrap=readdir,--wrap=fstatat), and the
// wrappers below fail them where a test says so, and otherwise make the call.
//
// Set them while no search is under way; the layer's threads only read them.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_FAILING_CALLS_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_FAILING_CALLS_H_

#include <atomic>
#include <string>

struct FailingCalls {
  // The read of a directory (a getdents64 or readdir call), counted from 1
  // since the last reset, that fails with `readError` (0: none).
  long readFails = 0;
  int readError = 0;
  // Every record that the read gives says DT_UNKNOWN, as on a file system
  // that does not keep the type in the directory.
  bool typesUnknown = false;
  // fstatat of an entry of this name fails with `fstatatError`, whatever its
  // flags (empty: none).
  std::string fstatatFails;
  int fstatatError = 0;

  // The calls made since the last reset: none where the layer's calls are
  // not the ones wrapped.
  std::atomic<long> readCalls{0};
  std::atomic<long> fstatatCalls{0};

  void reset() {
    readFails = 0;
    readError = 0;
    typesUnknown = false;
    fstatatFails.clear();
    fstatatError = 0;
    readCalls = 0;
    fstatatCalls = 0;
  }
};

FailingCalls& failingCalls();

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_FAILING_CALLS_H_
