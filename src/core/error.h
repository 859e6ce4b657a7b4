// Errors as values: what an error means to the tool, the platform's number
// for it, and the platform's own wording where it gives one.
#ifndef HARDCLONE_CORE_ERROR_H
#define HARDCLONE_CORE_ERROR_H

#include <cstdint>
#include <memory>
#include <utility>

#include "text.h"

namespace hardclone {

// Which numbering `code` belongs to.
enum class ErrorDomain : std::uint8_t {
  none,
  system,  // errno on POSIX, GetLastError() on Windows
  shell,   // a result of the Windows shell's file operation
  trash,   // the FreeDesktop trash; the wording is in detail
  tool,    // a refusal of the tool itself (Refusal); the front end words it
};

// What the tool refuses to do, whatever the system would allow.
enum class Refusal : int {
  folderLink = 1,      // a link to a folder inside Dest: never entered or written through
  noRecycleBin = 2,    // -c on a drive whose recycle bin would not keep the folder
  partialRemoval = 3,  // the removal of Dest stopped part way
  placeholder = 4,     // a Source file whose data is in the cloud or offline
  mountPoint = 5,      // another volume mounted in a folder of Dest: left as it is
  linkNotOpened = 6,   // a link that cannot be opened as itself: left, never followed
  entryChanged = 7,    // not what was listed or checked a moment before: left
  linkInRecycle = 8,   // -c: the tree holds a link or a mount, which the bin would follow
  destIsSource = 9,    // a Dest folder that the walk also reads as a Source folder
  folderCycle = 10,    // a Source folder that is Dest or a Dest folder above: never entered
  readOnly = 11,       // a change asked for in the check mode, which changes nothing
  linkLimit = 12,      // the file has as many names as its file system allows
  // -c: the system offers no way to keep the shell from deleting for good
  recycleUnavailable = 13,
  notRecyclable = 14,   // -c: the shell would delete it for good (too big, a bin set so)
  deletedForGood = 15,  // -c: the shell deleted it for good all the same
  caseTwin = 16,        // a Source name whose Dest entry another name, in other case, has
  shellName = 17,       // -c: a name the shell would read as another (a trailing dot or blank)
  otherMount = 18,      // a Source folder on another mount: no link can reach Dest from there
};

// What the walk was doing when an item failed, so the failure line can say
// so; none where the line needs no verb.
enum class Step : std::uint8_t {
  none,
  link,        // a new name for a Source file (source: its path)
  replace,     // a name that stood for another file (source: the Source file's path)
  remove,      // an entry removed from Dest
  makeFolder,  // a Dest folder the walk makes
  openFolder,  // a Dest folder that stands, opened or opened again
  readFolder,  // a Source folder opened, listed or opened again
  attributes,  // a made folder given its Source folder's mode, owner and times
  linkFolder,  // a Source folder whose files cannot be linked at all
};

// The meanings the tool acts on; everything else is `other`.
// busy: another program holds the file for a moment (a sharing violation).
enum class ErrorKind : std::uint8_t { none, exists, busy, other };

struct [[nodiscard]] Error {
  ErrorKind kind = ErrorKind::none;
  ErrorDomain domain = ErrorDomain::none;
  // Set by the walk on its way to the failure line.
  Step step = Step::none;
  int code = 0;
  // linkLimit: the file's names, and the most its file system allows.
  std::uint64_t names = 0;
  std::uint64_t limit = 0;

  bool Failed() const { return kind != ErrorKind::none; }
  bool IsExists() const { return kind == ErrorKind::exists; }
  bool IsBusy() const { return kind == ErrorKind::busy; }

  // The platform's own message, when it has one (GIO's); empty else.
  const Text& Detail() const { return words_ != nullptr ? words_->detail : NoWords(); }
  // link, replace: the Source file's path; empty else.
  const Text& Source() const { return words_ != nullptr ? words_->source : NoWords(); }
  void SetDetail(Text detail) { Words().detail = std::move(detail); }
  void SetSource(Text source) { Words().source = std::move(source); }

 private:
  // Few errors have words: they are apart, so that an error, which every
  // step returns, is a few words to make, copy and drop. Copies share
  // them, never changed: a change makes new ones (copies may be on other
  // workers).
  struct ErrorWords {
    Text detail;
    Text source;
  };
  static const Text& NoWords() {
    static const Text none;
    return none;
  }
  ErrorWords& Words() {
    auto words =
        words_ != nullptr ? std::make_shared<ErrorWords>(*words_) : std::make_shared<ErrorWords>();
    words_ = words;
    return *words;
  }
  std::shared_ptr<const ErrorWords> words_;
};

inline Error Success() { return Error(); }

// The error as a failure of that step.
inline Error During(Error error, Step step, Text source = Text()) {
  error.step = step;
  if (!source.empty() || !error.Source().empty()) error.SetSource(std::move(source));
  return error;
}

inline Error Refused(Refusal refusal) {
  Error error;
  error.kind = ErrorKind::other;
  error.domain = ErrorDomain::tool;
  error.code = static_cast<int>(refusal);
  return error;
}

// A link refused because the file has no room for one more name: told as
// such, with both numbers, instead of the system's bare "too many links".
inline Error LinkLimitReached(std::uint64_t names, std::uint64_t limit) {
  Error error = Refused(Refusal::linkLimit);
  error.names = names;
  error.limit = limit;
  return error;
}

}  // namespace hardclone

#endif
