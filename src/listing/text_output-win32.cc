#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "listing/text_output.h"

namespace {

// Bytes converted at a time; a row or a message line is shorter.
constexpr std::size_t kPiece = 1024;

// The console that `stream` writes to, or null when it writes elsewhere.
HANDLE consoleOf(std::FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode;
  if (handle == -1 || GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) == 0) {
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(handle);
}

// How many of the first `length` bytes at `text`, at most kPiece, end with
// a whole character: up to the last line end, or else the last character
// that ends within them.
std::size_t wholePiece(const char* text, std::size_t length, UINT codePage) {
  if (length <= kPiece) {
    return length;
  }
  for (std::size_t end = kPiece; end > 0; --end) {
    if (text[end - 1] == '\n') {
      return end;
    }
  }
  std::size_t end = 0;
  if (codePage == CP_UTF8) {
    // A continuation byte is 10xxxxxx.
    end = kPiece;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
  } else {
    while (true) {
      const std::size_t step =
          IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[end])) != 0 ? 2 : 1;
      if (end + step > kPiece) {
        break;
      }
      end += step;
    }
  }
  return end == 0 ? kPiece : end;
}

// Writes the whole characters of `text` to `console`, each line end as CR
// LF, as the stream's text mode does.
bool writePiece(HANDLE console, const char* text, std::size_t length) {
  wchar_t converted[kPiece];
  const int count = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), converted,
                                        static_cast<int>(kPiece));
  if (count <= 0) {
    return false;
  }
  wchar_t lines[2 * kPiece];
  DWORD used = 0;
  for (int i = 0; i < count; ++i) {
    if (converted[i] == L'\n') {
      lines[used++] = L'\r';
    }
    lines[used++] = converted[i];
  }
  for (DWORD done = 0; done < used;) {
    DWORD written = 0;
    if (WriteConsoleW(console, lines + done, used - done, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// The C runtime keeps the Win32 error of the I/O call that failed last in
// _doserrno, and nothing else there. Cleared before each write, so that after
// a failure it holds that write's error, or 0 where the runtime failed it
// without a call; not where the stream failed before, so that the first
// failure's error stays for a flush that tells it late.
void clearWriteError(std::FILE* stream) {
  if (std::ferror(stream) == 0) {
    _doserrno = 0;
  }
}

}  // namespace

bool writeText(std::FILE* stream, const char* text, std::size_t length) {
  const HANDLE console = consoleOf(stream);
  if (console == nullptr) {
    clearWriteError(stream);
    return std::fwrite(text, 1, length, stream) == length;
  }
  // What the stream holds came first.
  if (std::fflush(stream) != 0) {
    return false;
  }
  const UINT codePage = GetACP();
  while (length > 0) {
    const std::size_t piece = wholePiece(text, length, codePage);
    if (!writePiece(console, text, piece)) {
      errno = EIO;
      return false;
    }
    text += piece;
    length -= piece;
  }
  return true;
}

bool writeText(std::FILE* stream, const char* text) {
  return writeText(stream, text, std::strlen(text));
}

bool flushText(std::FILE* stream) {
  clearWriteError(stream);
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

bool readerHasGone() {
  // A pipe whose reader has closed it fails the first write with
  // ERROR_BROKEN_PIPE and the next ones with ERROR_NO_DATA ("the pipe is being
  // closed", which msvcrt calls EINVAL); ERROR_PIPE_NOT_CONNECTED says that no
  // process is at its other end, and is what Wine gives.
  const unsigned long error = _doserrno;
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

bool isTerminal(std::FILE* stream) {
  return consoleOf(stream) != nullptr;
}
