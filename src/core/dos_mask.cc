#include "dos_mask.h"

namespace hardclone {

namespace {

// The system's own names for the DOS forms (they cannot occur in names).
constexpr char16_t kDosStar = u'<';   // * before a dot
constexpr char16_t kDosQm = u'>';     // ?
constexpr char16_t kDosDot = u'"';    // . before a wildcard or at the end

std::u16string DosForm(const std::u16string& mask) {
  if (mask == u"*.*") return u"*";
  std::u16string form = mask;
  for (size_t i = 0; i < form.size(); ++i) {
    const char16_t next = i + 1 < mask.size() ? mask[i + 1] : u'\0';
    if (mask[i] == u'?') {
      form[i] = kDosQm;
    } else if (mask[i] == u'*' && next == u'.') {
      form[i] = kDosStar;
    } else if (mask[i] == u'.' && (next == u'?' || next == u'*' || next == u'\0')) {
      form[i] = kDosDot;
    }
  }
  return form;
}

bool Match(const std::u16string& mask, size_t m, const std::u16string& name, size_t n) {
  if (m == mask.size()) return n == name.size();
  const char16_t c = mask[m];
  if (c == u'*') {
    for (size_t k = n; k <= name.size(); ++k) {
      if (Match(mask, m + 1, name, k)) return true;
    }
    return false;
  }
  if (c == kDosStar) {
    // Any run that does not take the name's last dot.
    const size_t lastDot = name.rfind(u'.');
    const size_t limit = lastDot != std::u16string::npos && lastDot >= n ? lastDot : name.size();
    for (size_t k = n; k <= limit; ++k) {
      if (Match(mask, m + 1, name, k)) return true;
    }
    return false;
  }
  if (c == kDosQm) {
    if (n == name.size() || name[n] == u'.') {
      size_t after = m;
      while (after < mask.size() && mask[after] == kDosQm) ++after;
      return Match(mask, after, name, n);
    }
    return Match(mask, m + 1, name, n + 1);
  }
  if (c == kDosDot) {
    if (n == name.size()) return Match(mask, m + 1, name, n);
    return name[n] == u'.' && Match(mask, m + 1, name, n + 1);
  }
  return n < name.size() && name[n] == c && Match(mask, m + 1, name, n + 1);
}

}  // namespace

bool DosMaskMatches(const std::u16string& mask, const std::u16string& name) {
  return Match(DosForm(mask), 0, name, 0);
}

}  // namespace hardclone
