#include "recycle_outcome.h"

namespace hardclone {

namespace {

constexpr std::uint32_t kNotImplemented = 0x80004001;      // E_NOTIMPL
constexpr std::uint32_t kNoInterface = 0x80004002;         // E_NOINTERFACE
constexpr std::uint32_t kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
constexpr std::uint32_t kChangedMode = 0x80010106;         // RPC_E_CHANGED_MODE
constexpr std::uint32_t kWin32Facility = 0x80070000;

bool Failed(std::uint32_t result) { return (result & 0x80000000u) != 0; }

}  // namespace

Error ResultError(std::uint32_t result) {
  Error error;
  error.kind = ErrorKind::other;
  error.domain = ErrorDomain::system;
  const bool win32 = (result & 0xFFFF0000u) == kWin32Facility;
  error.code = static_cast<int>(win32 ? (result & 0xFFFFu) : result);
  return error;
}

Error RecycleOutcome(const RecycleReport& report) {
  // A system without the operation (older ones; Wine) has no way to keep
  // the shell from deleting for good: nothing goes.
  if (Failed(report.setup)) {
    const std::uint32_t setup = report.setup;
    const bool missing = setup == kNotImplemented || setup == kNoInterface ||
                         setup == kClassNotRegistered || setup == kChangedMode;
    return missing ? Refused(Refusal::recycleUnavailable) : ResultError(setup);
  }
  if (report.otherItem) return Refused(Refusal::shellName);
  if (report.announced && !report.binOffered) return Refused(Refusal::notRecyclable);
  if (report.finished && Failed(report.result)) return ResultError(report.result);
  // Gone, but not into the bin, or without a word of where: for good.
  if (report.gone && !(report.finished && report.recycled)) return Refused(Refusal::deletedForGood);
  if (Failed(report.perform)) return ResultError(report.perform);
  if (!report.gone) return Refused(Refusal::partialRemoval);
  return Success();
}

}  // namespace hardclone
