#include "handle_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hardclone {
namespace {

constexpr std::uint32_t kFile = 0x20;
constexpr std::uint32_t kLink = kAttributeFolder | kAttributeReparse;

// What the listing and the handle said, and what the walk must do.
struct EntryCase {
  const char* what;
  EntryFacts facts;
  EntryAction action;
};

TEST(HandleRemovalTest, EachOpenedEntryIsCheckedAgainstItsListing) {
  const EntryCase cases[] = {
      {"a file", {kFile, kFile, 7, 7, 1, 1, false}, EntryAction::remove},
      {"a folder", {kAttributeFolder, kAttributeFolder, 7, 7, 1, 1, false}, EntryAction::enter},
      {"ids not given",
       {kAttributeFolder, kAttributeFolder, 0, 0, 1, 1, false},
       EntryAction::enter},
      {"a junction opened as itself", {kLink, kLink, 7, 7, 1, 1, false}, EntryAction::remove},
      {"a file link opened as itself",
       {kFile | kAttributeReparse, kFile | kAttributeReparse, 7, 7, 1, 1, false},
       EntryAction::remove},
      // Wine: listed as a link, but the handle is what the link leads to.
      {"a link opened through",
       {kLink, kAttributeFolder, 7, 7, 1, 1, false},
       EntryAction::leaveLink},
      {"a volume mounted in a folder", {kLink, kLink, 7, 7, 1, 1, true}, EntryAction::leaveMount},
      // Wine: a Linux mount is a plain folder on a volume of its own.
      {"another volume",
       {kAttributeFolder, kAttributeFolder, 7, 7, 1, 2, false},
       EntryAction::leaveMount},
      {"a folder swapped for a file",
       {kAttributeFolder, kFile, 7, 7, 1, 1, false},
       EntryAction::changed},
      {"a file swapped for a folder link", {kFile, kLink, 7, 7, 1, 1, false}, EntryAction::changed},
      {"another entry under the name", {kFile, kFile, 7, 8, 1, 1, false}, EntryAction::changed},
      {"a link swapped in for a folder",
       {kAttributeFolder, kLink, 7, 7, 1, 1, false},
       EntryAction::remove},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(DecideEntry(c.facts), c.action) << c.what;
  }
}

// A file behind a handle: its attributes, its names, and what each step
// answers, with every step recorded.
class FakeEntry : public EntryDeletion {
 public:
  bool newerWay = true;       // the system has POSIX semantics
  bool deleteFails = false;   // the older disposition fails
  bool restoreFails = false;  // the second attribute write fails
  std::uint32_t attributes = 0x20;
  std::uint32_t links = 1;
  bool deleted = false;
  std::vector<std::string> steps;

  Error DeleteIgnoringReadOnly(bool& unsupported) override {
    steps.push_back("newer");
    unsupported = !newerWay;
    if (!newerWay) return Failure();
    deleted = true;
    return Success();
  }
  Error SetDeleted(bool value) override {
    steps.push_back(value ? "delete" : "undelete");
    // The older way refuses a read-only file.
    if (value && (deleteFails || (attributes & kAttributeReadOnly))) return Failure();
    deleted = value;
    return Success();
  }
  Error ReadAttributes(std::uint32_t& a, std::uint32_t& n) override {
    steps.push_back("read");
    a = attributes;
    n = links;
    return Success();
  }
  Error WriteAttributes(std::uint32_t a) override {
    steps.push_back("write");
    if (restoreFails && writes_++ == 1) return Failure();
    attributes = a;
    return Success();
  }

 private:
  static Error Failure() {
    Error error;
    error.kind = ErrorKind::other;
    error.domain = ErrorDomain::system;
    error.code = 5;
    return error;
  }
  int writes_ = 0;
};

struct DeletionCase {
  const char* what;
  bool newerWay;
  std::uint32_t attributes;
  std::uint32_t links;
  bool deleteFails;
  bool restoreFails;
  bool failed;                    // the deletion reports a failure
  bool deleted;                   // the name goes
  std::uint32_t attributesAfter;  // of the file, for its other names
};

TEST(HandleRemovalTest, TheOlderWayGivesTheReadOnlyAttributeBack) {
  const std::uint32_t ro = 0x20 | kAttributeReadOnly;
  const DeletionCase cases[] = {
      {"newer way, read-only", true, ro, 2, false, false, false, true, ro},
      {"older way, plain file", false, 0x20, 1, false, false, false, true, 0x20},
      {"older way, read-only, one name", false, ro, 1, false, false, false, true, 0x20},
      {"older way, read-only, two names", false, ro, 2, false, false, false, true, ro},
      {"older way, deletion fails", false, ro, 1, true, false, true, false, ro},
      {"older way, deletion fails, two names", false, ro, 2, true, false, true, false, ro},
      // The attribute cannot be given back: the file keeps every name.
      {"older way, restore fails", false, ro, 2, false, true, true, false, ro},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEntry entry;
    entry.newerWay = c.newerWay;
    entry.attributes = c.attributes;
    entry.links = c.links;
    entry.deleteFails = c.deleteFails;
    entry.restoreFails = c.restoreFails;
    EXPECT_EQ(DeleteOpenEntry(entry).Failed(), c.failed);
    EXPECT_EQ(entry.deleted, c.deleted);
    EXPECT_EQ(entry.attributes, c.attributesAfter);
    if (c.newerWay) {
      EXPECT_EQ(entry.steps, std::vector<std::string>{"newer"});
    }
  }
}

TEST(HandleRemovalTest, TheRecycleBinTakesOnlyAPlainTreeOnAFixedDriveWithABin) {
  struct Case {
    bool clean;
    unsigned drive;
    bool bin;
    int refusal;  // 0: allowed
  };
  const int link = static_cast<int>(Refusal::linkInRecycle);
  const int noBin = static_cast<int>(Refusal::noRecycleBin);
  const Case cases[] = {
      {true, 3, true, 0},     {false, 3, true, link}, {true, 3, false, noBin},
      {true, 2, true, noBin}, {true, 4, true, noBin}, {false, 4, false, link},
  };
  for (const Case& c : cases) {
    const Error verdict = RecycleVerdict(c.clean, c.drive, c.bin);
    EXPECT_EQ(verdict.Failed(), c.refusal != 0) << c.drive;
    if (c.refusal != 0) {
      EXPECT_EQ(verdict.domain, ErrorDomain::tool);
      EXPECT_EQ(verdict.code, c.refusal);
    }
  }
}

}  // namespace
}  // namespace hardclone
