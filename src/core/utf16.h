// UTF-8 as the tool holds texts, UTF-16 as the Windows wide services take
// them. Pure, so the conversion is tested on any host.
#ifndef HARDCLONE_CORE_UTF16_H
#define HARDCLONE_CORE_UTF16_H

#include <string>

#include "text.h"

namespace hardclone {

// A lone surrogate (NTFS names may hold one) is written as its own
// three-byte sequence, as WTF-8 does, so every name the system lists comes
// back to the same UTF-16 and names the same file.
// u"é" => "\xC3\xA9"    u"\xD83D\xDE00" => "\xF0\x9F\x98\x80"    u"\xD800" => "\xED\xA0\x80"
Text Utf8FromUtf16(const std::u16string& utf16);

// The reverse; each byte that starts no valid sequence becomes U+FFFD.
// A pair of three-byte surrogate forms joins into the pair it spells.
std::u16string Utf16FromUtf8(const Text& utf8);

// True for the first and second half of a surrogate pair.
bool IsHighSurrogate(char16_t unit);
bool IsLowSurrogate(char16_t unit);

}  // namespace hardclone

#endif
