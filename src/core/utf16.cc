/*
 * Converts between UTF-8 text and UTF-16 strings. Utf8FromUtf16 joins each valid surrogate pair
 * into one code point and writes every code point with the byte-writing Append, lone surrogates
 * included. Utf16FromUtf8 reads sequences with Decode and writes them with the UTF-16 Append,
 * which splits values above U+FFFF into a pair; since Decode accepts surrogate values, two
 * three-byte surrogate forms in a row come back as a pair.
 */
#include "utf16.h"

namespace hardclone {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

namespace {

void Append(Text& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Two bytes hold 11 bits: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void Append(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // U+1F600 becomes 0xF600, so 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// Decodes the sequence at text[i]; returns its length, 0 when invalid.
// Overlong forms and values beyond U+10FFFF are invalid; surrogates are not.
size_t Decode(const Text& text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // least rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  return code >= least && code <= 0x10FFFF ? length : 0;
}

}  // namespace

Text Utf8FromUtf16(const std::u16string& utf16) {
  Text out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      Append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{utf16[i + 1]} - 0xDC00));
      ++i;
    } else {
      Append(out, unit);  // a lone surrogate keeps its own value
    }
  }
  return out;
}

std::u16string Utf16FromUtf8(const Text& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    const size_t length = Decode(utf8, i, code);
    // Only the one byte is replaced, so each remaining byte of a broken sequence gets its own
    // U+FFFD.
    if (length == 0) {
      out += u'\xFFFD';
      ++i;
    } else {
      Append(out, code);
      i += length;
    }
  }
  return out;
}

}  // namespace hardclone
