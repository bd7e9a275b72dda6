// The privileged move leaves the program's hands as text: every character of the paths must
// reach `mv` as it stands. (Running the quoted text through a real shell is the integration
// tests' part.)
#include "updater/install.h"
#include "updater/privileged_runner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(InstallQuoting, ShellWordsAreSingleQuoted) {
  // Inside single quotes the shell takes each character as it is, except a single quote. That one
  // is written by closing the quotes, adding `\'` and opening them again: `it's` becomes
  // `'it'\''s'`. Empty text still gives `''`, so the argument is not lost.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "''"},
      {"/Applications/Kelvo Trellium.app", "'/Applications/Kelvo Trellium.app'"},
      {"it's", "'it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"$(rm -rf ~) `id` \"x\" \\ ; & | * ? ~ \n", "'$(rm -rf ~) `id` \"x\" \\ ; & | * ? ~ \n'"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(updater::shell_quote(text), expected);
  }
}

TEST(InstallQuoting, AppleScriptStringsEscapeBackslashAndQuote) {
  // The last row is text already quoted for the shell: its backslash is doubled and its single
  // quotes stay, so the two quotings can be stacked.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"'it'\\''s'", "'it'\\\\''s'"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(updater::applescript_escape(text), expected);
  }
}

TEST(InstallQuoting, PrivilegedProgramsTakeTheCommandAsOneArgument) {
  // Holds a double quote and a backslash, so the two platforms differ: `pkexec` gets the text
  // unchanged, `osascript` gets it escaped inside a script string.
  const std::string command = "mv -f -- '/A \"b\"\\c' '/d'";
  EXPECT_EQ(updater::privileged_argv(desktop::Platform::linux, command),
            (std::vector<std::string>{"pkexec", "/bin/sh", "-c", command}));
  EXPECT_EQ(updater::privileged_argv(desktop::Platform::macos, command),
            (std::vector<std::string>{
                "osascript", "-e",
                "do shell script \"mv -f -- '/A \\\"b\\\"\\\\c' '/d'\" with administrator "
                "privileges"}));
}

TEST(InstallQuoting, PrivilegedMovePutsTheOldBundleBackOnFailure) {
  // The backup is removed once the new bundle is in place; if the second move fails, the old
  // bundle is moved back and the status is 1. If the first fails, nothing else is moved.
  EXPECT_EQ(updater::privileged_move_command("/Apps/K T.app", "/tmp/k-1/current_app",
                                             "/tmp/k-2"),
            "if mv -f -- '/Apps/K T.app' '/tmp/k-1/current_app'; then "
            "if mv -f -- '/tmp/k-2' '/Apps/K T.app'; then rm -rf -- '/tmp/k-1/current_app'; "
            "exit 0; fi; mv -f -- '/tmp/k-1/current_app' '/Apps/K T.app'; fi; exit 1");
}

}  // namespace
