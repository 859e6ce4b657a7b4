#include "dos_mask.h"

#include <algorithm>
#include <vector>

namespace hardclone {

namespace {

// The system's own names for the DOS forms (they cannot occur in names).
constexpr char16_t kDosStar = u'<';  // * before a dot
constexpr char16_t kDosQm = u'>';    // ?
constexpr char16_t kDosDot = u'"';   // . before a wildcard or at the end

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

// The (mask, name) positions from which the rest is known not to match.
// Without it each star retries every split the stars before it tried, so
// *A*A*A*A*A*B against a long name runs for minutes.
struct Failed {
  size_t width = 0;
  std::vector<bool> seen;
};

bool MatchFrom(const std::u16string& mask, size_t m, const std::u16string& name, size_t n,
               Failed& failed);

bool Match(const std::u16string& mask, size_t m, const std::u16string& name, size_t n,
           Failed& failed) {
  if (failed.seen.empty()) return MatchFrom(mask, m, name, n, failed);
  const size_t at = m * failed.width + n;
  if (failed.seen[at]) return false;
  if (MatchFrom(mask, m, name, n, failed)) return true;
  failed.seen[at] = true;
  return false;
}

bool MatchFrom(const std::u16string& mask, size_t m, const std::u16string& name, size_t n,
               Failed& failed) {
  if (m == mask.size()) return n == name.size();
  const char16_t c = mask[m];
  if (c == u'*') {
    for (size_t k = n; k <= name.size(); ++k) {
      if (Match(mask, m + 1, name, k, failed)) return true;
    }
    return false;
  }
  if (c == kDosStar) {
    // Any run that does not take the name's last dot.
    const size_t lastDot = name.rfind(u'.');
    const size_t limit = lastDot != std::u16string::npos && lastDot >= n ? lastDot : name.size();
    for (size_t k = n; k <= limit; ++k) {
      if (Match(mask, m + 1, name, k, failed)) return true;
    }
    return false;
  }
  if (c == kDosQm) {
    if (n == name.size() || name[n] == u'.') {
      size_t after = m;
      while (after < mask.size() && mask[after] == kDosQm) ++after;
      return Match(mask, after, name, n, failed);
    }
    return Match(mask, m + 1, name, n + 1, failed);
  }
  if (c == kDosDot) {
    if (n == name.size()) return Match(mask, m + 1, name, n, failed);
    return name[n] == u'.' && Match(mask, m + 1, name, n + 1, failed);
  }
  return n < name.size() && name[n] == c && Match(mask, m + 1, name, n + 1, failed);
}

}  // namespace

bool DosMaskMatches(const std::u16string& mask, const std::u16string& name) {
  const std::u16string form = DosForm(mask);
  Failed failed;
  // One star cannot retry in vain; the table costs a bit per pair of positions.
  const auto isStar = [](char16_t c) { return c == u'*' || c == kDosStar; };
  if (std::count_if(form.begin(), form.end(), isStar) > 1) {
    failed.width = name.size() + 1;
    failed.seen.assign((form.size() + 1) * failed.width, false);
  }
  return Match(form, 0, name, 0, failed);
}

}  // namespace hardclone
