// Texts at the Windows wide services (internal to the Windows build): the
// tool's UTF-8 as UTF-16 and back, and the code page 932 bytes that standard
// output carries.
#ifndef HARDCLONE_PLATFORM_WIDE_WIN32_H
#define HARDCLONE_PLATFORM_WIDE_WIN32_H

#include <algorithm>
#include <string>
#include <vector>

#include "text.h"

namespace hardclone {

std::wstring Wide(const Text& utf8);
Text Utf8(const wchar_t* text, std::size_t length);
Text Utf8(const wchar_t* text);  // up to its NUL

// The answer of a service that fills a buffer: service(buffer, size)
// returns the length without the NUL, the size it needs when the buffer is
// too small, or 0 on failure (then ""). Any length is taken whole.
template <typename Service>
Text WideAnswer(Service service) {
  std::vector<wchar_t> buffer(261);
  for (;;) {
    const unsigned long n = service(buffer.data(), static_cast<unsigned long>(buffer.size()));
    if (n == 0) return Text();
    if (n < buffer.size()) return Utf8(buffer.data(), n);
    buffer.resize(std::max<std::size_t>(n + 1, 2 * buffer.size()));
  }
}

// A full path as the file services take it: UTF-16 with the \\?\ prefix
// (see ExtendedPath), so any length and every name reaches the right file.
std::wstring WidePath(const Text& path);

// Code page 932 bytes of a UTF-8 text. A character the code page cannot
// spell becomes one '?' (a surrogate pair too), never a lookalike: best fit
// would turn é into e, and ¥ into a backslash.
Text Cp932FromUtf8(const Text& utf8);

}  // namespace hardclone

#endif
