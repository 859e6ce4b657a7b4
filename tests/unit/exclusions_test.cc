#include "exclusions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "block_pool.h"
#include "fake_system.h"

namespace hardclone {
namespace {

// What the patterns say of an entry, worked out from its whole path as the
// keys of the file system give it: the answer the folder-by-folder states
// must give wherever the walk came from.
bool FromWholePath(FileSystem& files, const std::vector<Text>& written, const Text& rel,
                   const Text& name, bool folder) {
  for (const Text& text : written) {
    ExcludePattern pattern;
    if (ReadExcludePattern(files.Rules(), text, pattern) != PatternFault::none) continue;
    pattern.body = files.ComparisonKey(pattern.body);
    std::string_view scope;
    if (!ExcludeScope(files.Rules(), pattern, rel, scope)) continue;
    const Text scopeKey = scope.empty() ? Text() : files.ComparisonKey(Text(scope));
    if (ExcludeMatches(files.Rules(), pattern, files.ComparisonKey(name), scopeKey, folder)) {
      return true;
    }
  }
  return false;
}

// Down a chain, back up, across to a sibling, into another tree and back,
// on Windows (keys upper-cased, blanks that lead a path dropped) and POSIX.
TEST(ExclusionsTest, FolderStatesAgreeWithTheWholePathWhereverTheWalkGoes) {
  for (const PathStyle style : {PathStyle::windows, PathStyle::posix}) {
    SCOPED_TRACE(style == PathStyle::posix ? "posix" : "windows");
    FakeSystem fs;
    fs.style = style;
    const char delimiter = Delimiter(fs.Rules());
    const auto path = [&](Text text) {
      std::replace(text.begin(), text.end(), '/', delimiter);
      return text;
    };
    const std::vector<Text> written = {"a/**/k*", "/x/**/y/", "**/Mid/*z", "[ab]/**",
                                       "mid/**/ deep/k"};
    std::vector<Text> patterns;
    for (const Text& text : written) {
      if (style == PathStyle::windows && text.find('[') != Text::npos) continue;
      patterns.push_back(text);
    }
    const std::vector<Text> rels = {
        path(""),       path("a/"),     path("a/mid/"),       path("a/mid/ deep/"),
        path("a/mid/"), path("a/Mid/"), path(" a/Mid/q/"),    path("x/y/"),
        path("x/y/y/"), path("b/"),     path("a/mid/ deep/"),
    };
    // All the patterns at once, then each alone (one could hide another).
    std::vector<std::vector<Text>> sets = {patterns};
    for (const Text& pattern : patterns) sets.push_back({pattern});
    for (const std::vector<Text>& set : sets) {
      const Exclusions exclusions(fs, set);
      for (const Text& rel : rels) {
        for (const char* name : {"k", "K1", "z", "y", "kz", " k"}) {
          for (const bool folder : {false, true}) {
            SCOPED_TRACE(set.front() + " | " + rel + name);
            EXPECT_EQ(exclusions.In(rel).Excludes(name, folder),
                      FromWholePath(fs, set, rel, name, folder));
          }
        }
      }
    }
  }
}

// Each worker keeps its own states: two threads walking different trees at
// once get the answers one thread would.
TEST(ExclusionsTest, WorkersKeepTheirOwnStates) {
  FakeSystem fs;
  const Exclusions exclusions(fs, {"a\\**\\k"});
  bool wrongHere = false;
  bool wrongThere = false;
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      if (!exclusions.In("a\\b\\c\\").Excludes("k", false)) wrongThere = true;
    }
    ReleaseSpares();  // as a worker does before it ends
  });
  for (int i = 0; i < 2000; ++i) {
    if (exclusions.In("b\\c\\").Excludes("k", false)) wrongHere = true;
  }
  worker.join();
  EXPECT_FALSE(wrongHere);
  EXPECT_FALSE(wrongThere);
}

}  // namespace
}  // namespace hardclone
