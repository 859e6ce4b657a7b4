#include "wildcard.h"

#include <algorithm>

namespace hardclone {

namespace {

// Bytes of the character that starts at i: a UTF-8 sequence, or one byte.
std::size_t CharLength(const Text& text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// [set] at pattern[p] (just after '['); the character of text at t, n
// bytes. A set holds characters and ranges of them, so [üu] takes "ü" as
// ? would; characters compare as their bytes, which for UTF-8 is the order
// of their code points. Sets end at the next ']' after the first
// character; an unclosed '[' is an ordinary character.
bool MatchSet(const Text& pattern, std::size_t& p, const Text& text, std::size_t t, std::size_t n,
              bool& valid) {
  std::size_t at = p;
  bool negate = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
  if (negate) ++at;
  const std::size_t first = at;
  bool found = false;
  const std::string_view c(text.data() + t, n);
  const std::string_view all(pattern);
  while (at < pattern.size() && (pattern[at] != ']' || at == first)) {
    const std::string_view low = all.substr(at, CharLength(pattern, at));
    std::string_view high = low;
    at += low.size();
    if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
      high = all.substr(at + 1, CharLength(pattern, at + 1));
      at += 1 + high.size();
    }
    if (c >= low && c <= high) found = true;
  }
  valid = at < pattern.size();
  if (!valid) return false;
  p = at + 1;
  return found != negate;
}

// The (pattern, text) positions after a star from which the rest is known
// not to match. Without it each star retries every split the stars before
// it tried, so *a*a*a*a*a*b against a long name runs for minutes.
struct Failed {
  std::size_t width = 0;
  std::vector<bool> seen;
};

bool Match(const PathRules& rules, const Text& pattern, std::size_t p, const Text& text,
           std::size_t t, Failed& failed);

bool MatchAfterStar(const PathRules& rules, const Text& pattern, std::size_t p, const Text& text,
                    std::size_t t, Failed& failed) {
  if (failed.seen.empty()) return Match(rules, pattern, p, text, t, failed);
  const std::size_t key = p * failed.width + t;
  if (failed.seen[key]) return false;
  if (Match(rules, pattern, p, text, t, failed)) return true;
  failed.seen[key] = true;
  return false;
}

bool Match(const PathRules& rules, const Text& pattern, std::size_t p, const Text& text,
           std::size_t t, Failed& failed) {
  const char delimiter = Delimiter(rules);
  const bool posix = rules.style == PathStyle::posix;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      const std::size_t start = p;
      while (p < pattern.size() && pattern[p] == '*') ++p;
      const bool crosses = p - start >= 2;
      // "**/" that begins a part also stands for no folder at all.
      if (crosses && p < pattern.size() && pattern[p] == delimiter &&
          (start == 0 || pattern[start - 1] == delimiter) &&
          MatchAfterStar(rules, pattern, p + 1, text, t, failed)) {
        return true;
      }
      for (std::size_t at = t;; at += CharLength(text, at)) {
        if (MatchAfterStar(rules, pattern, p, text, at, failed)) return true;
        if (at >= text.size() || (!crosses && text[at] == delimiter)) return false;
      }
    }
    if (t >= text.size()) return false;
    if (c == '?') {
      if (text[t] == delimiter) return false;
      t += CharLength(text, t);
      ++p;
      continue;
    }
    if (posix && c == '[') {
      std::size_t after = p + 1;
      bool valid = true;
      const std::size_t n = CharLength(text, t);
      const bool matched = text[t] != delimiter && MatchSet(pattern, after, text, t, n, valid);
      if (valid) {
        if (!matched) return false;
        p = after;
        t += n;
        continue;
      }
    }
    if (posix && c == '\\' && p + 1 < pattern.size()) ++p;
    if (pattern[p] != text[t]) return false;
    ++p;
    ++t;
  }
  return t == text.size();
}

// pattern against text from position t on.
bool MatchFrom(const PathRules& rules, const Text& pattern, const Text& text, std::size_t t) {
  Failed failed;
  // One star cannot retry in vain; the table costs a bit per pair of positions.
  if (std::count(pattern.begin(), pattern.end(), '*') > 1) {
    failed.width = text.size() + 1;
    failed.seen.assign((pattern.size() + 1) * failed.width, false);
  }
  return Match(rules, pattern, 0, text, t, failed);
}

}  // namespace

bool MatchesWildcard(const PathRules& rules, const Text& pattern, const Text& text) {
  return MatchFrom(rules, pattern, text, 0);
}

PatternFault ReadExcludePattern(const PathRules& rules, const Text& text, ExcludePattern& pattern) {
  pattern = ExcludePattern();
  const char delimiter = Delimiter(rules);
  Text body = text;
  // '/' is never the second byte of a double-byte character.
  if (rules.style == PathStyle::windows) std::replace(body.begin(), body.end(), '/', delimiter);
  if (!body.empty() && body[0] == delimiter) {
    pattern.anchored = true;
    body.erase(0, 1);
  } else if (body.size() >= 2 && body[0] == '.' && body[1] == delimiter) {
    pattern.anchored = true;
    body.erase(0, 2);
  }
  if (EndsWithDelimiter(rules, body)) {
    pattern.folderOnly = true;
    body.pop_back();
  }
  if (body.empty()) return PatternFault::empty;
  if (rules.style == PathStyle::windows && body.find(':') != Text::npos) {
    return PatternFault::colon;
  }
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && !IsDelimiterAt(rules, body, i)) continue;
    const Text part = body.substr(begin, i - begin);
    if (part.empty()) return PatternFault::emptyPart;
    if (part == "." || part == "..") return PatternFault::dotPart;
    begin = i + 1;
  }
  // "**/rest" matches where rest matches at any depth, anchored or not.
  pattern.anyFolder = body.size() > 3 && body.compare(0, 2, "**") == 0 && body[2] == delimiter;
  const std::string_view rest = std::string_view(body).substr(pattern.anyFolder ? 3 : 0);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (IsDelimiterAt(rules, rest, i)) ++pattern.parts;
  }
  pattern.byPath = pattern.parts > 0 || body.find("**") != Text::npos;
  // A set or an escape beside delimiters is read as spanning any depth; a
  // pattern for names alone spans none, whatever it holds.
  pattern.anyDepth =
      rest.find("**") != Text::npos || (rules.style == PathStyle::posix && pattern.byPath &&
                                        rest.find_first_of("[\\") != Text::npos);
  pattern.body = body;
  return PatternFault::none;
}

bool ExcludeScope(const PathRules& rules, const ExcludePattern& pattern, std::string_view rel,
                  std::string_view& scope) {
  scope = {};
  if (!pattern.anchored && !pattern.byPath) return true;  // the name alone
  if (pattern.anyDepth) {
    scope = rel;
    return true;
  }
  // Back from rel's end over `parts` folders, each ended by a delimiter.
  std::size_t start = rel.size();
  std::size_t found = 0;
  while (found < pattern.parts && start > 0) {
    --start;  // the delimiter that ends this folder
    while (start > 0 && !IsDelimiterAt(rules, rel, start - 1)) --start;
    ++found;
  }
  if (found < pattern.parts || (pattern.anchored && !pattern.anyFolder && start > 0)) return false;
  scope = rel.substr(start);
  return true;
}

bool ExcludeMatches(const PathRules& rules, const ExcludePattern& pattern, const Text& name,
                    const Text& scope, bool folder) {
  if (pattern.folderOnly && !folder) return false;
  if (!pattern.anchored && !pattern.byPath) return MatchFrom(rules, pattern.body, name, 0);
  const Text path = scope + name;
  if (MatchFrom(rules, pattern.body, path, 0)) return true;
  // Not anchored: the path's last parts, from any of its folders on. The
  // scope of a pattern of fixed depth starts where it must match.
  if (pattern.anchored || !pattern.anyDepth) return false;
  for (std::size_t i = 0; i < scope.size(); ++i) {
    if (IsDelimiterAt(rules, path, i) && MatchFrom(rules, pattern.body, path, i + 1)) return true;
  }
  return false;
}

bool IsExcluded(const PathRules& rules, const std::vector<ExcludePattern>& patterns,
                const Text& name, const Text& rel, bool folder) {
  for (const ExcludePattern& pattern : patterns) {
    std::string_view scope;
    if (ExcludeScope(rules, pattern, rel, scope) &&
        ExcludeMatches(rules, pattern, name, Text(scope), folder)) {
      return true;
    }
  }
  return false;
}

namespace {

bool Has(const std::uint64_t* states, std::size_t bit) {
  return (states[bit / 64] >> (bit % 64)) & 1;
}
void Set(std::uint64_t* states, std::size_t bit) {
  states[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

}  // namespace

// The characters none of `ranges` holds, as ranges with open bounds: the
// gaps between them once they are sorted and joined where they overlap.
std::vector<DeepPattern::Range> DeepPattern::Outside(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.low < b.low; });
  std::vector<Range> gaps;
  Range gap;  // from nothing below
  for (std::size_t i = 0; i < ranges.size();) {
    Text low = ranges[i].low;
    Text high = ranges[i].high;
    for (++i; i < ranges.size() && ranges[i].low <= high; ++i) {
      high = std::max(high, ranges[i].high);
    }
    gap.high = low;
    gap.highOpen = true;
    gaps.push_back(gap);
    gap = Range();
    gap.low = high;
    gap.lowOpen = true;
  }
  gap.noHigh = true;
  gaps.push_back(gap);
  return gaps;
}

// Read as Match reads the pattern, token by token.
DeepPattern::DeepPattern(const PathRules& rules, const ExcludePattern& pattern)
    : delimiter_(Delimiter(rules)), anchored_(pattern.anchored), folderOnly_(pattern.folderOnly) {
  const Text& body = pattern.body;
  const bool posix = rules.style == PathStyle::posix;
  std::size_t p = 0;
  while (p < body.size()) {
    Token token;
    if (body[p] == '*') {
      const std::size_t start = p;
      while (p < body.size() && body[p] == '*') ++p;
      token.kind = p - start >= 2 ? Kind::deepStar : Kind::star;
      token.skipsFolder = token.kind == Kind::deepStar && p < body.size() &&
                          body[p] == delimiter_ && (start == 0 || body[start - 1] == delimiter_);
      tokens_.push_back(token);
      continue;
    }
    if (body[p] == '?') {
      token.kind = Kind::one;
      tokens_.push_back(token);
      ++p;
      continue;
    }
    if (posix && body[p] == '[') {
      // As MatchSet: '!' or '^' negates, a ']' first is taken, a-z is a range.
      std::size_t at = p + 1;
      const bool negate = at < body.size() && (body[at] == '!' || body[at] == '^');
      if (negate) ++at;
      const std::size_t first = at;
      std::vector<Range> ranges;
      while (at < body.size() && (body[at] != ']' || at == first)) {
        Range range;
        range.low = body.substr(at, CharLength(body, at));
        range.high = range.low;
        at += range.low.size();
        if (at + 1 < body.size() && body[at] == '-' && body[at + 1] != ']') {
          range.high = body.substr(at + 1, CharLength(body, at + 1));
          at += 1 + range.high.size();
        }
        if (range.low <= range.high) ranges.push_back(range);
      }
      if (at < body.size()) {  // closed; else the '[' is an ordinary byte
        token.ranges = negate ? Outside(ranges) : ranges;
        token.kind = Kind::set;
        tokens_.push_back(token);
        p = at + 1;
        continue;
      }
    }
    if (posix && body[p] == '\\' && p + 1 < body.size()) ++p;
    token.kind = Kind::literal;
    token.byte = static_cast<unsigned char>(body[p]);
    tokens_.push_back(token);
    ++p;
  }
  tokens_.emplace_back();  // end
  const std::size_t places = tokens_.size();
  for (Token& token : tokens_) {
    for (Range& range : token.ranges) {
      range.first = 2 * places + setStates_;
      setStates_ += range.LowStates() * range.HighStates();
    }
  }
  words_ = (2 * places + setStates_ + 63) / 64;
  // What each place leads to at once: a star may take nothing, and "**/"
  // starting a part may stand for no folder. Later places first.
  // A star that comes back to its place after a character no longer stands
  // for no folder: "a/**/c" takes "a/c" and "a/b/c", never "a/bc".
  reach_.assign(places * words_, 0);
  resume_.assign(places * words_, 0);
  acceptAfterRest_.assign(words_, 0);
  for (std::size_t i = places; i-- > 0;) {
    std::uint64_t* reach = &reach_[i * words_];
    std::uint64_t* resume = &resume_[i * words_];
    Set(resume, i);
    const Token& token = tokens_[i];
    const bool star = token.kind == Kind::star || token.kind == Kind::deepStar;
    for (std::size_t w = 0; star && w < words_; ++w) resume[w] |= reach_[(i + 1) * words_ + w];
    std::copy(resume, resume + words_, reach);
    for (std::size_t w = 0; token.skipsFolder && w < words_; ++w) {
      reach[w] |= reach_[(i + 2) * words_ + w];
    }
    if (Has(resume, places - 1)) Set(acceptAfterRest_.data(), places + i);
  }
}

void DeepPattern::Add(std::uint64_t* states, std::size_t place) const {
  const std::uint64_t* reach = &reach_[place * words_];
  for (std::size_t w = 0; w < words_; ++w) states[w] |= reach[w];
}

void DeepPattern::Resume(std::uint64_t* states, std::size_t place) const {
  const std::uint64_t* resume = &resume_[place * words_];
  for (std::size_t w = 0; w < words_; ++w) states[w] |= resume[w];
}

bool DeepPattern::Read(const Range& range, std::size_t& atLow, std::size_t& atHigh,
                       unsigned char byte) {
  const std::size_t lows = range.low.size();
  if (atLow < lows) {
    const auto bound = static_cast<unsigned char>(range.low[atLow]);
    if (byte < bound) return false;
    atLow = byte == bound ? atLow + 1 : lows + 1;
  } else {
    atLow = lows + 1;  // longer than low, or above it already
  }
  if (range.noHigh) return true;
  const std::size_t highs = range.high.size();
  if (atHigh < highs) {
    const auto bound = static_cast<unsigned char>(range.high[atHigh]);
    if (byte > bound) return false;
    atHigh = byte == bound ? atHigh + 1 : highs + 1;
  } else if (atHigh == highs) {
    return false;  // longer than high
  }
  return true;
}

bool DeepPattern::Within(const Range& range, std::size_t atLow, std::size_t atHigh) {
  const std::size_t lows = range.low.size();
  if (atLow < lows || (atLow == lows && range.lowOpen)) return false;
  if (range.noHigh) return true;
  return atHigh != range.high.size() || !range.highOpen;
}

void DeepPattern::EndSets(const std::uint64_t* from, std::uint64_t* ready) const {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    for (const Range& range : tokens_[i].ranges) {
      const std::size_t highs = range.HighStates();
      for (std::size_t state = 0; state < range.LowStates() * highs; ++state) {
        if (Has(from, range.first + state) && Within(range, state / highs, state % highs)) {
          Add(ready, i + 1);
        }
      }
    }
  }
}

// One byte. A place "after the rest of a character" keeps taking UTF-8
// continuation bytes, as CharLength does, and is its place again at the
// first other byte, which that place then takes. A set's character is read
// on the same way, and where it ends, the set's next place takes the byte
// if the character is in the set.
void DeepPattern::Step(const std::uint64_t* from, std::uint64_t* to, unsigned char byte) const {
  const std::size_t places = tokens_.size();
  const bool continuation = (byte & 0xC0) == 0x80;
  std::fill(to, to + words_, 0);
  // The places that take this byte: `from`'s own, and where a character
  // ends here, those its rest led to.
  std::uint64_t* ready = to + words_;
  std::copy(from, from + words_, ready);
  for (std::size_t i = 0; i < places; ++i) {
    if (!Has(from, places + i)) continue;
    if (continuation) {
      Set(to, places + i);
    } else {
      Resume(ready, i);
    }
  }
  for (std::size_t i = 0; setStates_ > 0 && i < places; ++i) {
    for (const Range& range : tokens_[i].ranges) {
      const std::size_t highs = range.HighStates();
      for (std::size_t state = 0; continuation && state < range.LowStates() * highs; ++state) {
        std::size_t atLow = state / highs;
        std::size_t atHigh = state % highs;
        if (Has(from, range.first + state) && Read(range, atLow, atHigh, byte)) {
          Set(to, range.first + atLow * highs + atHigh);
        }
      }
    }
  }
  if (!continuation && setStates_ > 0) EndSets(from, ready);
  const bool delimiter = byte == static_cast<unsigned char>(delimiter_);
  for (std::size_t i = 0; i + 1 < places; ++i) {
    if (!Has(ready, i)) continue;
    const Token& token = tokens_[i];
    switch (token.kind) {
      case Kind::literal:
        if (byte == token.byte) Add(to, i + 1);
        break;
      case Kind::set:
        for (const Range& range : token.ranges) {
          std::size_t atLow = 0;
          std::size_t atHigh = 0;
          if (!delimiter && Read(range, atLow, atHigh, byte)) {
            Set(to, range.first + atLow * range.HighStates() + atHigh);
          }
        }
        break;
      case Kind::one:
        if (!delimiter) Set(to, places + i + 1);
        break;
      case Kind::star:
        if (!delimiter) Set(to, places + i);
        break;
      case Kind::deepStar: Set(to, places + i); break;
      case Kind::end: break;
    }
  }
}

bool DeepPattern::Accepts(const std::uint64_t* states, std::uint64_t* work) const {
  const std::size_t places = tokens_.size();
  if (Has(states, places - 1)) return true;
  for (std::size_t w = 0; w < words_; ++w) {
    if ((states[w] & acceptAfterRest_[w]) != 0) return true;
  }
  // A set's character that ends with the text, where the set's next place
  // leads to the end at once.
  if (setStates_ == 0) return false;
  std::fill(work, work + words_, 0);
  EndSets(states, work);
  return Has(work, places - 1);
}

void DeepPattern::Start(std::uint64_t* states) const {
  std::fill(states, states + words_, 0);
  Add(states, 0);
}

void DeepPattern::Enter(std::uint64_t* states, std::string_view part, bool delimited,
                        States& scratch) const {
  scratch.resize(3 * words_);
  std::uint64_t* next = scratch.data();
  for (const char c : part) {
    Step(states, next, static_cast<unsigned char>(c));
    std::copy(next, next + words_, states);
  }
  // Not anchored: the pattern may also start after any delimiter.
  if (delimited && !anchored_) Add(states, 0);
}

bool DeepPattern::Matches(const std::uint64_t* states, std::string_view name, bool folder,
                          States& scratch) const {
  if (folderOnly_ && !folder) return false;
  scratch.resize(4 * words_);
  std::uint64_t* now = scratch.data();
  std::uint64_t* next = now + words_;  // and the word after it, for Step
  std::copy(states, states + words_, now);
  for (const char c : name) {
    Step(now, next, static_cast<unsigned char>(c));
    std::copy(next, next + words_, now);
  }
  return Accepts(now, next + 2 * words_);
}

}  // namespace hardclone
