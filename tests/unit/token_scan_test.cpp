/*
 * Checks a scanner that takes a whole log as one string and returns its launch token or nothing.
 * Together the rows fix the rule: the last line whose marker is followed by something other than
 * white space wins, and within that line the first marker counts. The token runs from the first
 * character that is not white space to the next white space, Unicode spaces included, and is not
 * decoded. Invalid UTF-8 anywhere in the log discards even a token found before it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launch_token.h"

namespace {

// An empty optional means that no token was found, which differs from an empty token.
struct Case {
  const char* name;
  std::string log;
  std::optional<std::string> token;
};

TEST(TokenScan, Cases) {
  // Some literals are split before "def" because a hex escape would swallow the letters d, e and f
  // as further digits. In the 16-byte boundary row, 15 letters put the two bytes of one character
  // at offsets 15 and 16.
  const Case cases[] = {
      {"last line with a token wins", "a ?token=first\nb ?token=second\nc no marker\n", "second"},
      {"first marker in a line counts", "x ?token=one then ?token=two\n", "one"},
      {"blank rest skipped for an earlier line", "?token=early\n?token=   \n?token=\n", "early"},
      {"CRLF lines", "ready http://127.0.0.1:3080/?token=abc\r\n", "abc"},
      {"last line without line feed counts", "one\nready ?token=tail", "tail"},
      {"leading white space skipped", "?token=  \t spaced rest", "spaced"},
      {"tab ends the token", "?token=abc\tdef", "abc"},
      {"no-break space ends the token", "?token=abc\xC2\xA0" "def", "abc"},
      {"ideographic space ends the token", "?token=abc\xE3\x80\x80" "def", "abc"},
      {"further parameter kept", "http://h/?token=abc&lang=en now", "abc&lang=en"},
      {"percent-encoding kept", "?token=a%2Fb%20c", "a%2Fb%20c"},
      {"punctuation kept", "see <http://h/?token=\"q\">.", "\"q\">."},
      {"marker is case-sensitive", "?TOKEN=abc\n", std::nullopt},
      {"invalid UTF-8 anywhere gives nothing", "?token=good\n\xFF\n", std::nullopt},
      {"overlong UTF-8 gives nothing", "?token=good \xC0\xAF\n", std::nullopt},
      {"empty log", "", std::nullopt},
      {"carriage return inside a line stays and ends the token", "?token=ab\rcd\n", "ab"},
      {"non-ASCII token kept whole", "?token=caf\xC3\xA9 x", "caf\xC3\xA9"},
      {"invalid byte after long ASCII runs", std::string(40, 'a') + "?token=good\n" + std::string(17, 'b') + "\xFF\n",
       std::nullopt},
      {"multi-byte character across a 16-byte boundary", std::string(15, 'a') + "\xC3\xA9 ?token=ok\n", "ok"},
      {"truncated character at the end of a long log", std::string(32, 'x') + " ?token=ok \xE2\x80", std::nullopt},
      {"marker at the very end of the log", "a ?token=x\n?token=", "x"},
      {"marker broken by a line feed", "?tok\nen=abc\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::scan_launch_token(c.log), c.token);
  }
}

}  // namespace
