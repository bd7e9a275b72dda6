/*
 * Pins down the pattern language used for window and webview labels and remote addresses. Patterns
 * are first compiled, which either gives a matcher or an error with an offset, and the matcher is
 * then applied to whole texts. One table covers what matches, the other the exact errors for
 * malformed patterns.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/glob_pattern.h"

namespace {

using desktop::GlobPattern;

TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star may take any run, even an empty one or one with slashes. In "a*b*c" against "aXbYbZc"
  // the first star takes "X" and the second "YbZ"; without the final "c" nothing fits.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "any/thing", true},
      {"main-*", "main-2", true},
      {"main-*", "main", false},
      {"*-panel", "left-panel", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"m?n", "m\xC3\xA9n", true},  // "?" is one character, not one byte
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"w[!0-9]", "wx", true},
      {"w[^0-9]", "w7", false},
      {"[]a]", "]", true},
      {"[a-]", "-", true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a]", "a]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << glob.error().text;
    EXPECT_EQ(glob->matches(c.text), c.matches);
    // The source text is kept unchanged after compiling.
    EXPECT_EQ(glob->text(), c.pattern);
  }
}

TEST(GlobPattern, MalformedPatternsDoNotCompile) {
  // The offset points at the start of the faulty part: the bracket at 2 in "ma[!", the backslash
  // at 4 after "main", and the "z" at 1 in "[z-a]".
  const std::pair<const char*, const char*> cases[] = {
      {"[main", "glob pattern \"[main\" does not compile: unclosed character class at offset 0"},
      {"ma[!", "glob pattern \"ma[!\" does not compile: unclosed character class at offset 2"},
      {"[]", "glob pattern \"[]\" does not compile: unclosed character class at offset 0"},
      {"main\\", "glob pattern \"main\\\" does not compile: dangling escape at offset 4"},
      {"[z-a]", "glob pattern \"[z-a]\" does not compile: reversed character range at offset 1"},
  };
  for (const auto& [pattern, message] : cases) {
    SCOPED_TRACE(pattern);
    const auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob);
    EXPECT_EQ(glob.error().text, message);
  }
}

}  // namespace
