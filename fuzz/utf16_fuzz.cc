// UTF-8 and UTF-16: every UTF-16 text (lone surrogates too) comes back
// from its UTF-8 form unchanged; valid UTF-8 comes back from UTF-16
// unchanged; any other byte text settles after one round.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "utf16.h"

namespace hardclone {
namespace {

// Standard UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(const Text& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char b = byte(i + k);
      if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace
}  // namespace hardclone

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  FUZZ_CHECK(Utf16FromUtf8(Utf8FromUtf16(units)) == units);

  const Text bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = Utf16FromUtf8(bytes);
  FUZZ_CHECK(wide.size() <= bytes.size());
  const Text once = Utf8FromUtf16(wide);
  if (IsValidUtf8(bytes)) FUZZ_CHECK(once == bytes);
  FUZZ_CHECK(Utf8FromUtf16(Utf16FromUtf8(once)) == once);
  return 0;
}
