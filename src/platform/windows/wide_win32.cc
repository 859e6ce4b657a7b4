#include "wide_win32.h"

#include <windows.h>

#include "path_rules.h"
#include "utf16.h"

namespace hardclone {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide services take UTF-16");

std::wstring Wide(const Text& utf8) {
  const std::u16string utf16 = Utf16FromUtf8(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

Text Utf8(const wchar_t* text, std::size_t length) {
  return Utf8FromUtf16(std::u16string(text, text + length));
}

Text Utf8(const wchar_t* text) { return Utf8(text, wcslen(text)); }

std::wstring WidePath(const Text& path) { return Wide(ExtendedPath(path)); }

namespace {

constexpr UINT kConsoleCodePage = 932;

// One run without surrogates; the code page's own table decides, and no
// character is replaced by one that merely looks alike.
Text NarrowRun(const wchar_t* run, int length) {
  if (length == 0) return Text();
  int bytes = WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, run, length, nullptr, 0,
                                  "?", nullptr);
  if (bytes <= 0) return Text(static_cast<std::size_t>(length), '?');
  Text out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, run, length, &out[0], bytes, "?",
                      nullptr);
  return out;
}

}  // namespace

Text Cp932FromUtf8(const Text& utf8) {
  const std::wstring text = Wide(utf8);
  Text out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = static_cast<char16_t>(text[i]);
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) continue;
    // Code page 932 spells nothing beyond the first plane: one '?' for the
    // pair, where the conversion would give one for each half.
    out += NarrowRun(text.data() + start, static_cast<int>(i - start));
    out += '?';
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
      ++i;
    }
    start = i + 1;
  }
  return out + NarrowRun(text.data() + start, static_cast<int>(text.size() - start));
}

}  // namespace hardclone
