#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include "cli/startup.h"

void prepareProcess() {
  // The user's character type stands in for the ANSI code page: a double-byte
  // locale such as zh_TW.BIG5 makes path text double-byte, as code page 950 does.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away early ends dirpeek quietly, as it does other tools.
  std::signal(SIGPIPE, SIG_DFL);
  // glibc gives each thread that allocates an arena of its own, which
  // reserves 64 MiB of address space, twice that while it is placed. Under a
  // limit of the address space (ulimit -v) the workers' arenas do not fit,
  // and then every allocation of theirs is a mapping of its own, made after a
  // failed attempt at an arena: 8 CPUs took 20 times as long as one under
  // 100 MB. There the threads share the one arena instead.
#ifdef M_ARENA_MAX
  struct rlimit addressSpace;
  if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
  }
#endif
  // A block of 128 KiB or more is mapped on its own and given back when it is
  // freed. glibc otherwise raises that threshold at the first such block freed,
  // and then keeps in each thread's arena the large answers that workers take
  // and give back, which the read-ahead's budget no longer counts: 12
  // directories of 100,000 files peaked at 34 MiB on 15 CPUs, and at 18 MiB
  // with the threshold fixed, in the same time.
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  // Started with standard output closed, dirpeek would hand descriptor 1 to
  // the first directory it opens. Holding it with a read-only descriptor makes
  // every write fail instead, and so be reported.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    open("/dev/null", O_RDONLY);
  }
}

int prepareListing() {
  // The C library reads the zone's file once, at the first conversion, and
  // where it cannot open it then stays on UTC for good. The listing converts
  // while directories are open, on the workers too, so under a low descriptor
  // limit the file would find no descriptor left. It is read here instead.
  const char* zone = std::getenv("TZ");
  errno = 0;
  tzset();
  const int error = errno;
  // tzset reports nothing, but leaves the reason its file could not be read
  // in errno. One that could not be read for a lack of resources leaves UTC,
  // which is the zone only where TZ is empty: otherwise every time would be
  // wrong. A TZ rule of its own (as "CET-1CEST,M3.5.0,M10.5.0/3") needs no
  // file, and holds even then.
  const bool lacking = error == EMFILE || error == ENFILE || error == ENOMEM;
  if (lacking && timezone == 0 && daylight == 0 && (zone == nullptr || *zone != '\0')) {
    return error;
  }
  return 0;
}
