#include "launch_token.h"

#include <fstream>
#include <iterator>

#include "utf8.h"

namespace shell {
namespace {

std::optional<std::string> token_of_line(std::string_view line) {
  const auto marker = line.find(TOKEN_MARKER);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(marker + TOKEN_MARKER.size());
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const CodePoint c = decode_utf8(rest, pos);
    if (!is_unicode_white_space(c.value)) break;
    pos += c.length;
  }
  const std::size_t start = pos;
  while (pos < rest.size()) {
    const CodePoint c = decode_utf8(rest, pos);
    if (is_unicode_white_space(c.value)) break;
    pos += c.length;
  }
  if (pos == start) return std::nullopt;
  return std::string(rest.substr(start, pos - start));
}

}  // namespace

std::optional<std::string> scan_launch_token(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // From the last line to the first; a line feed at the very end starts no further line.
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  for (;;) {
    const std::size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r' && begin + line.size() < text.size()) line.remove_suffix(1);
    if (auto token = token_of_line(line)) return token;
    if (newline == std::string_view::npos) return std::nullopt;
    end = newline;
  }
}

std::optional<std::string> read_launch_token(const desktop::AppHandle& app) {
  auto log_dir = app.path().app_log_dir();
  if (!log_dir) return std::nullopt;
  std::ifstream in(*log_dir / SERVER_LOG_NAME, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return scan_launch_token(text);
}

}  // namespace shell
