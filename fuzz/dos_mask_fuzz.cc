// The DOS mask rules on UTF-16 units: a mask without wildcards matches its
// own name only, "*" and "*.*" match every name, and a star added at
// either end of a matching mask keeps it matching.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos_mask.h"
#include "fuzz_check.h"

namespace hardclone {
namespace {

// '<', '>' and '"' cannot occur in names; the system reads them in a mask
// as the DOS forms of '*', '?' and '.'.
bool HasWildcard(const std::u16string& mask) {
  return mask.find_first_of(u"*?<>\"") != std::u16string::npos;
}

}  // namespace
}  // namespace hardclone

// The input read as UTF-16 units, cut at the first unit 0 into a mask and
// a name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const std::size_t cut = units.find(u'\0');
  const std::u16string mask = units.substr(0, cut);
  const std::u16string name =
      cut == std::u16string::npos ? std::u16string() : units.substr(cut + 1);

  FUZZ_CHECK(DosMaskMatches(u"*", name));
  FUZZ_CHECK(DosMaskMatches(u"*.*", name));
  if (!HasWildcard(name)) FUZZ_CHECK(DosMaskMatches(name, name));
  const bool matches = DosMaskMatches(mask, name);
  // A dot at the end of a mask also matches the end of the name: A. ~ A
  if (!HasWildcard(mask) && (mask.empty() || mask.back() != u'.')) {
    FUZZ_CHECK(matches == (mask == name));
  }
  if (matches) {
    FUZZ_CHECK(DosMaskMatches(u"*" + mask, name));
    FUZZ_CHECK(DosMaskMatches(mask + u"*", name));
  }
  return 0;
}
