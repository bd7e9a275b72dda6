// The token scan over any log text. Beyond not crashing, the results of related texts must agree:
// a line feed at the very end starts no further line, CRLF lines read as LF lines, and a token
// line appended at the end wins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_property.h"
#include "launch_token.h"
#include "utf8.h"

namespace {

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool holds_white_space(std::string_view token) {
  for (std::size_t pos = 0; pos < token.size();) {
    const auto c = shell::decode_utf8(token, pos);
    if (shell::is_unicode_white_space(c.value)) return true;
    pos += c.length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> token = shell::scan_launch_token(text);

  if (token) {
    fuzz::require(!token->empty(), "a token is never empty");
    fuzz::require(shell::is_valid_utf8(*token), "a token is UTF-8");
    fuzz::require(!holds_white_space(*token), "a token holds no white space");
    fuzz::require(text.find(*token) != std::string_view::npos, "a token is taken from the log");
    fuzz::require(text.find(shell::TOKEN_MARKER) != std::string_view::npos,
                  "a token needs the marker");
  }
  const std::string text_lf = std::string(text) + "\n";
  fuzz::require(shell::scan_launch_token(text_lf) == token, "a final line feed changes nothing");
  fuzz::require(shell::scan_launch_token(with_crlf(text)) == token, "CRLF reads as LF");
  if (shell::is_valid_utf8(text)) {
    fuzz::require(shell::scan_launch_token(text_lf + "ready ?token=last-word") == "last-word",
                  "the last line with a token wins");
  } else {
    fuzz::require(!token, "a log that is not UTF-8 yields nothing");
  }
  return 0;
}
