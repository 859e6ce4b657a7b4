#include "quoting.h"

#include <cstring>
#include <cwchar>

namespace hardclone {

namespace {

// Length of the character at text[i] in the locale's encoding, 0 for a
// control character or a byte that starts none.
std::size_t Printable(const Text& text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return 0;
  if (byte < 0x80) return 1;
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t n = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
  if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) return 0;
  // C1 controls (U+0080 to U+009F) act on terminals as well.
  if (wide >= 0x80 && wide < 0xA0) return 0;
  return n;
}

Text Escape(unsigned char byte) {
  switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case 0x1B: return "\\E";
    default: break;
  }
  const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7))};
  return Text(octal, sizeof octal);
}

}  // namespace

bool NeedsEscape(const Text& name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = Printable(name, i);
    if (n == 0) return true;
    i += n;
  }
  return false;
}

Text QuotedInner(const Text& name) {
  Text out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = Printable(name, i);
    if (n == 0) {
      // One $'...' run for a run of such bytes.
      out += "'$'";
      while (i < name.size() && Printable(name, i) == 0) {
        out += Escape(static_cast<unsigned char>(name[i]));
        ++i;
      }
      out += "''";
      continue;
    }
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(name, i, n);
    }
    i += n;
  }
  return out;
}

Text ShellEscaped(const Text& name) {
  if (!NeedsEscape(name)) return name;
  Text quoted = "'" + QuotedInner(name) + "'";
  // A form that ends in an empty pair of quotes needs no pair there.
  if (quoted.size() >= 4 && quoted.compare(quoted.size() - 3, 3, "'''") == 0) {
    quoted.resize(quoted.size() - 2);
  }
  if (quoted.compare(0, 3, "''$") == 0) quoted.erase(0, 2);
  return quoted;
}

Text SafeLine(const Text& line, std::initializer_list<const char*> prefixes) {
  if (!NeedsEscape(line)) return line;
  for (const char* prefix : prefixes) {
    const std::size_t n = std::strlen(prefix);
    if (line.compare(0, n, prefix) == 0) return prefix + ShellEscaped(line.substr(n));
  }
  return ShellEscaped(line);
}

}  // namespace hardclone
