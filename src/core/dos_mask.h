// The Windows rules for a mask against a long name. The system also
// matches a mask against the 8.3 short names (*.txt finds a.txtold through
// A~1.TXT), so the Win32 listing checks every name it returns again here.
#ifndef HARDCLONE_CORE_DOS_MASK_H
#define HARDCLONE_CORE_DOS_MASK_H

#include <string>

namespace hardclone {

// On UTF-16 units of texts the caller has upper-cased alike: * any run,
// ? one unit, and the DOS forms the system makes of a mask: *.* is every
// name; ? also matches nothing before a dot or at the end; a dot before a
// wildcard or at the end also matches the end of the name; * before a dot
// stops at the name's last dot.
// *.TXT: A.TXT, A.B.TXT yes; A.TXTOLD no    *.*: ABC yes    A?: A yes    A.*: A yes
bool DosMaskMatches(const std::u16string& mask, const std::u16string& name);

}  // namespace hardclone

#endif
