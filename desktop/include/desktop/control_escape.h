#pragma once

#include <string>
#include <string_view>

namespace desktop {

// `text` fit for one line on a terminal or in a log: every control character (U+0000 to U+001F,
// U+007F to U+009F) and the two other characters that end a line in Unicode (U+2028, U+2029)
// become "\n", "\r", "\t", or "\u{1b}" with the code point in lower-case hex. All else passes as it
// stands, bytes that are not UTF-8 included, so a text without such characters keeps every byte.
// A backslash stays as it is: the escapes keep a line readable, they are not meant to be undone.
[[nodiscard]] std::string escape_control_characters(std::string_view text);

}  // namespace desktop
