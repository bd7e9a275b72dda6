#include "launch_token.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "utf8.h"

namespace shell {
namespace {

// The token in what follows a line's first marker: white space skipped, then up to the next.
std::optional<std::string_view> token_of_rest(std::string_view rest) {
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
  return rest.substr(start, pos - start);
}

}  // namespace

std::optional<std::string> scan_launch_token(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // Forward from marker to marker: the last line whose first marker is followed by a token wins.
  // After a marker the rest of its line is skipped, since only a line's first marker counts. This
  // finds the same token as going through the lines from the last one back, but searches the
  // whole log for the marker in one sweep instead of line by line.
  std::optional<std::string_view> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t marker = text.find(TOKEN_MARKER, pos);
    if (marker == std::string_view::npos) break;
    const void* newline = std::memchr(text.data() + marker, '\n', text.size() - marker);
    const std::size_t end =
        newline == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(newline) - text.data());
    std::string_view rest = text.substr(marker + TOKEN_MARKER.size(), end - marker - TOKEN_MARKER.size());
    if (!rest.empty() && rest.back() == '\r' && end < text.size()) rest.remove_suffix(1);
    if (auto token = token_of_rest(rest)) found = token;
    pos = end + 1;
  }
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string> read_launch_token(const desktop::AppHandle& app) {
  auto log_dir = app.path().app_log_dir();
  if (!log_dir) return std::nullopt;
  const std::filesystem::path log = *log_dir / SERVER_LOG_NAME;
  std::ifstream in(log, std::ios::binary);
  if (!in) return std::nullopt;
  // In blocks rather than character by character; the server may still be writing, so the size
  // is only a hint and the read goes on to the end.
  std::string text;
  std::error_code ec;
  const auto size = std::filesystem::file_size(log, ec);
  if (!ec) text.reserve(static_cast<std::size_t>(size));
  std::array<char, 64 * 1024> block{};
  while (in.read(block.data(), block.size()) || in.gcount() > 0) {
    text.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return scan_launch_token(text);
}

}  // namespace shell
