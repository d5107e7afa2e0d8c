#include "listing/row_writer.h"

#include <cstdint>
#include <cstring>

#include "listing/terminal_text.h"

namespace {

// "00" to "99", two characters each.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

char* twoDigits(char* out, unsigned value) {
  std::memcpy(out, kDigitPairs.text + 2 * value, 2);
  return out + 2;
}

// Writes the decimal digits of `value` so that they end just before `end`, and
// returns where they begin.
template <typename Unsigned>
char* digitsEndingAt(char* end, Unsigned value) {
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100);
    value /= 100;
    end -= 2;
    twoDigits(end, pair);
  }
  if (value >= 10) {
    end -= 2;
    twoDigits(end, static_cast<unsigned>(value));
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// The `length` characters at `text` right-justified in `width` columns of
// `fill`.
char* justified(char* out, const char* text, std::size_t length, std::size_t width, char fill) {
  for (std::size_t i = length; i < width; ++i) {
    *out++ = fill;
  }
  for (std::size_t i = 0; i < length; ++i) {
    *out++ = text[i];
  }
  return out;
}

// A time field as %<width>d (`fill` ' ') or %0<width>d (`fill` '0') print it;
// a WORD is never negative.
char* field(char* out, WORD value, std::size_t width, char fill) {
  if (width == 2 && value >= 10 && value < 100) {
    return twoDigits(out, value);
  }
  char digits[5];
  char* const end = digits + sizeof digits;
  const char* const begin = digitsEndingAt(end, static_cast<unsigned>(value));
  return justified(out, begin, static_cast<std::size_t>(end - begin), width, fill);
}

// The size as %10lld prints it: a minus sign before the digits of a negative
// size, both right-justified in 10 columns of blanks.
char* sizeField(char* out, long long size) {
  if (size >= 0 && size <= 0xFFFFFFFF) {  // at most 10 digits: the column is filled
    const char* const begin = digitsEndingAt(out + 10, static_cast<std::uint32_t>(size));
    std::memset(out, ' ', static_cast<std::size_t>(begin - out));
    return out + 10;
  }
  const auto bits = static_cast<unsigned long long>(size);
  const unsigned long long magnitude = size < 0 ? 0 - bits : bits;  // whole for LLONG_MIN too
  char digits[20];
  char* const end = digits + sizeof digits;
  // The 32-bit division where it does, since a 32-bit build divides 64 bits slowly.
  char* begin = magnitude <= UINT32_MAX ? digitsEndingAt(end, static_cast<std::uint32_t>(magnitude))
                                        : digitsEndingAt(end, magnitude);
  if (size < 0) {
    *--begin = '-';
  }
  return justified(out, begin, static_cast<std::size_t>(end - begin), 10, ' ');
}

// "\t%4d-%02d-%02d %2d:%02d:%02d.%03d\n"
char* timeFields(char* out, const SYSTEMTIME& time) {
  if (time.wYear >= 1000 && time.wYear <= 9999 && time.wMonth < 100 && time.wDay < 100 &&
      time.wHour < 100 && time.wMinute < 100 && time.wSecond < 100 && time.wMilliseconds < 1000) {
    // Each field within its width, as in every date of four-digit years: the
    // row's last 25 bytes in place.
    out[0] = '\t';
    twoDigits(out + 1, time.wYear / 100u);
    twoDigits(out + 3, time.wYear % 100u);
    out[5] = '-';
    twoDigits(out + 6, time.wMonth);
    out[8] = '-';
    twoDigits(out + 9, time.wDay);
    out[11] = ' ';
    twoDigits(out + 12, time.wHour);
    if (time.wHour < 10) {
      out[12] = ' ';
    }
    out[14] = ':';
    twoDigits(out + 15, time.wMinute);
    out[17] = ':';
    twoDigits(out + 18, time.wSecond);
    out[20] = '.';
    out[21] = static_cast<char>('0' + time.wMilliseconds / 100u);
    twoDigits(out + 22, time.wMilliseconds % 100u);
    out[24] = '\n';
    return out + 25;
  }
  *out++ = '\t';
  out = field(out, time.wYear, 4, ' ');
  *out++ = '-';
  out = field(out, time.wMonth, 2, '0');
  *out++ = '-';
  out = field(out, time.wDay, 2, '0');
  *out++ = ' ';
  out = field(out, time.wHour, 2, ' ');
  *out++ = ':';
  out = field(out, time.wMinute, 2, '0');
  *out++ = ':';
  out = field(out, time.wSecond, 2, '0');
  *out++ = '.';
  out = field(out, time.wMilliseconds, 3, '0');
  *out++ = '\n';
  return out;
}

}  // namespace

char* writeRow(char* out, const char* path, std::size_t pathLength, long long size,
               const SYSTEMTIME& time, PathText text) {
  // "%-32s %10lld "
  std::size_t columns = pathLength;
  if (text == PathText::kBytes) {
    std::memcpy(out, path, pathLength);
    out += pathLength;
  } else {
    const ShownText shown = writeShown(out, path, pathLength);
    out = shown.end;
    columns = shown.columns;
  }
  if (columns < 32) {
    std::memset(out, ' ', 32 - columns);
    out += 32 - columns;
  }
  *out++ = ' ';
  out = sizeField(out, size);
  *out++ = ' ';
  return timeFields(out, time);
}
