// Outside text on a line of standard error: control characters escaped, everything else kept.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "desktop/control_escape.h"
#include "desktop/fatal.h"
#include "desktop/unique_fd.h"

namespace {

TEST(ControlEscape, ControlCharactersEscapedAllElseKept) {
  struct Row {
    const char* name;
    std::string text;
    std::string escaped;
  };
  const std::string unchanged_line =
      "update check failed: error sending request for url (https://127.0.0.1:38443/latest.json)";
  // Characters are judged after decoding, not byte by byte: the dash U+2014 is e2 80 94, whose
  // last two bytes lie in 80 to 9f, yet it stays. U+0085, encoded as c2 85, is escaped, while a
  // lone byte 85 is not UTF-8 and stays. The cut separator is the first two bytes of U+2028, e2 80
  // a8.
  const Row rows[] = {
      {"empty", "", ""},
      {"a message without controls", unchanged_line, unchanged_line},
      {"UTF-8 whose bytes lie in the C1 range", "caf\u00e9 \u2014 \u00a0\u0100 \U0001d11e",
       "caf\u00e9 \u2014 \u00a0\u0100 \U0001d11e"},
      {"a format character is no control", "\u202a\u200b", "\u202a\u200b"},
      {"a backslash stays", R"(C:\new \u{1b} \n)", R"(C:\new \u{1b} \n)"},
      {"bytes that are not UTF-8 stay", "\xff\xc3( \x85 \x9b \xc2", "\xff\xc3( \x85 \x9b \xc2"},
      {"cut separator stays", "\xe2\x80", "\xe2\x80"},
      {"line feed", "found '\n'", R"(found '\n')"},
      {"carriage return and tab", "a\r\nb\tc", R"(a\r\nb\tc)"},
      {"terminal escape sequence", "\x1b[31mred\x1b[0m", R"(\u{1b}[31mred\u{1b}[0m)"},
      {"NUL", std::string("a\0b", 3), R"(a\u{0}b)"},
      {"other C0 and DEL", "\x01\x0b\x0c\x1f\x7f", R"(\u{1}\u{b}\u{c}\u{1f}\u{7f})"},
      {"C1 controls", "\u0080\u0085\u009b\u009f", R"(\u{80}\u{85}\u{9b}\u{9f})"},
      {"line and paragraph separators", "a\u2028b\u2029", R"(a\u{2028}b\u{2029})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(desktop::escape_control_characters(row.text), row.escaped);
  }
}

// What write_error_line puts on standard error, read back through a pipe.
std::string error_line_of(std::string_view text) {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) return "no pipe";
  desktop::UniqueFd read_end(ends[0]);
  desktop::UniqueFd write_end(ends[1]);
  // Keeps the real standard error so that it can be put back; the copy must be made before
  // descriptor 2 is redirected.
  desktop::UniqueFd saved(::dup(STDERR_FILENO));
  ::dup2(write_end.get(), STDERR_FILENO);
  // Nothing reads the pipe yet, so the text must fit its buffer or this write would block.
  desktop::write_error_line(text);
  ::dup2(saved.get(), STDERR_FILENO);
  // Descriptor 2 has been put back, so this closes the last write end. Without it the read loop
  // would wait for more input instead of getting 0 at the end.
  write_end = desktop::UniqueFd();
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

TEST(ControlEscape, EveryErrorLineIsOneLine) {
  EXPECT_EQ(error_line_of("update check failed: found '\n' \x1b]0;title\x07"),
            "update check failed: found '\\n' \\u{1b}]0;title\\u{7}\n");
  EXPECT_EQ(error_line_of("update check failed: caf\u00e9"), "update check failed: caf\u00e9\n");
}

TEST(ControlEscapeDeathTest, FatalLinesAreOneLine) {
  // The pattern is a regular expression: four backslashes in the source are two in the pattern and
  // match one in the output.
  EXPECT_EXIT(desktop::fatal("server url", "bad\naddress"), testing::ExitedWithCode(101),
              "^server url: bad\\\\naddress\n$");
}

}  // namespace
