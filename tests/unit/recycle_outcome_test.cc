#include "recycle_outcome.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

constexpr std::uint32_t kNotImplemented = 0x80004001;
constexpr std::uint32_t kCancelled = 0x800704C7;  // HRESULT_FROM_WIN32(ERROR_CANCELLED)
constexpr std::uint32_t kAccessDenied = 0x80070005;

Error Tool(Refusal refusal) { return Refused(refusal); }

Error System(int code) {
  Error error;
  error.kind = ErrorKind::other;
  error.domain = ErrorDomain::system;
  error.code = code;
  return error;
}

// What the shell and the sink reported, and what the user is told: only an
// item that went whole into the bin is a success.
TEST(RecycleOutcomeTest, OnlyTheBinCounts) {
  struct Case {
    const char* name;
    RecycleReport report;
    Error expected;
  };
  RecycleReport recycled;
  recycled.announced = recycled.binOffered = recycled.finished = recycled.recycled = true;
  recycled.gone = true;
  RecycleReport missing;  // Wine 8, systems before Vista: nothing goes
  missing.setup = kNotImplemented;
  RecycleReport noItem;
  noItem.setup = 0x80070002;  // the path is no longer there
  RecycleReport tooBig;       // the sink refused before the shell deleted for good
  tooBig.announced = true;
  tooBig.perform = kCancelled;
  RecycleReport nuked = recycled;  // deleted for good all the same
  nuked.recycled = false;
  RecycleReport silent;  // gone without a word from the sink
  silent.gone = true;
  RecycleReport denied;
  denied.announced = denied.binOffered = denied.finished = true;
  denied.result = kAccessDenied;
  denied.perform = kAccessDenied;
  RecycleReport partial = recycled;  // said so, yet the path is still there
  partial.gone = false;
  RecycleReport stopped;  // the operation failed before the item
  stopped.perform = kCancelled;
  RecycleReport renamed;  // the shell read the name as another ("keep." as "keep")
  renamed.otherItem = true;
  const Case cases[] = {
      {"recycled", recycled, Success()},
      {"no operation", missing, Tool(Refusal::recycleUnavailable)},
      {"no item", noItem, System(2)},
      {"too big for the bin", tooBig, Tool(Refusal::notRecyclable)},
      {"deleted for good", nuked, Tool(Refusal::deletedForGood)},
      {"gone without a word", silent, Tool(Refusal::deletedForGood)},
      {"denied", denied, System(5)},
      {"still there", partial, Tool(Refusal::partialRemoval)},
      {"stopped", stopped, System(0x4C7)},
      {"another item", renamed, Tool(Refusal::shellName)},
  };
  for (const Case& c : cases) {
    const Error error = RecycleOutcome(c.report);
    EXPECT_EQ(error.kind, c.expected.kind) << c.name;
    EXPECT_EQ(error.domain, c.expected.domain) << c.name;
    EXPECT_EQ(error.code, c.expected.code) << c.name;
  }
}

TEST(RecycleOutcomeTest, ResultsOutsideTheSystemsNumbersKeepTheirBits) {
  EXPECT_EQ(ResultError(0x80070020).code, 32);
  EXPECT_EQ(static_cast<std::uint32_t>(ResultError(0x80270000).code), 0x80270000u);
}

}  // namespace
}  // namespace hardclone
