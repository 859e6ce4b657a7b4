#include "error.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

// Errors are values: a copy's words are its own, whichever of the two
// changes them, and a step without a Source path leaves none behind.
TEST(ErrorTest, ACopysWordsAreItsOwn) {
  Error error = Refused(Refusal::linkLimit);
  EXPECT_TRUE(error.Detail().empty());
  EXPECT_TRUE(error.Source().empty());
  error.SetDetail("why");
  Error copy = During(error, Step::link, "src/a.txt");
  EXPECT_EQ(copy.Source(), "src/a.txt");
  EXPECT_EQ(copy.Detail(), "why");
  EXPECT_TRUE(error.Source().empty());
  copy.SetDetail("other");
  EXPECT_EQ(error.Detail(), "why");
  Error again = copy;
  again.SetSource("src/b.txt");
  EXPECT_EQ(copy.Source(), "src/a.txt");
  EXPECT_EQ(again.Source(), "src/b.txt");
  const Error plain = During(copy, Step::openFolder);
  EXPECT_TRUE(plain.Source().empty());
  EXPECT_EQ(plain.Detail(), "other");
  EXPECT_EQ(copy.Source(), "src/a.txt");
  EXPECT_EQ(plain.step, Step::openFolder);
  EXPECT_FALSE(Success().Failed());
  EXPECT_TRUE(Success().Source().empty());
}

}  // namespace
}  // namespace hardclone
