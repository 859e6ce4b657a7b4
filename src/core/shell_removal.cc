#include "shell_removal.h"

namespace hardclone {

namespace {

constexpr unsigned kDriveFixed = 3;

}  // namespace

bool CanRecycle(unsigned driveType, bool binAnswers) {
  return driveType == kDriveFixed && binAnswers;
}

Error ShellRemovalOutcome(int result, bool aborted, bool gone) {
  if (result != 0) {
    Error error;
    error.kind = ErrorKind::other;
    error.domain = ErrorDomain::shell;
    error.code = result;
    return error;
  }
  // The shell can report success for a request it did not carry out.
  if (aborted || !gone) return Refused(Refusal::partialRemoval);
  return Success();
}

}  // namespace hardclone
