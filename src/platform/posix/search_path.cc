#include "platform/posix/search_path.h"

#include "platform/win32.h"

const char* finalComponent(const char* searchPath) {
  const char* name = searchPath;
  for (const char* p = searchPath; *p != '\0'; p = CharNextA(p)) {
    if (isPathSeparator(*p)) {
      name = p + 1;
    }
  }
  return name;
}
