// Names shown the way GNU tools show them (ls --quoting-style=shell-escape),
// so that a name holding a line end or an escape sequence stays on one line
// and never reaches the terminal as a control.
#ifndef HARDCLONE_APP_QUOTING_H
#define HARDCLONE_APP_QUOTING_H

#include <initializer_list>

#include "text.h"

namespace hardclone {

// The name needs quoting: it holds a control character, or bytes that are
// no character in the locale's encoding.
bool NeedsEscape(const Text& name);

// A name for a place between two single quotes of a message ('%s'): as it
// is, unless it holds a quote or needs escaping; then the quote as '\'' and
// each control or stray byte as '$'\n'' or '$'\302'', which the
// surrounding quotes complete into a form the shell reads back.
// a'b => a'\''b    a<LF>b => a'$'\n''b
Text QuotedInner(const Text& name);

// A name on a line of its own, without quotes of the message around it:
// as it is unless it needs escaping, then wholly quoted.
// a b => a b    a<LF>b => 'a'$'\n''b'
Text ShellEscaped(const Text& name);

// A line of the tool's own words followed by a name: the name escaped when
// it needs it, after the first of `prefixes` the line starts with.
// ("link a<LF>b", {"link "}) => link 'a'$'\n''b'
Text SafeLine(const Text& line, std::initializer_list<const char*> prefixes);

}  // namespace hardclone

#endif
