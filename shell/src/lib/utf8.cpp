/*
 * Checks and decodes the UTF-8 of the server log. is_valid_utf8 must pass first, because
 * decode_utf8 takes lead and continuation bytes as given; its code points then go to
 * is_unicode_white_space when the token is cut out of a line.
 */
#include "utf8.h"

#include <cstring>

namespace shell {
namespace {

// Whether the 16 bytes at `p` are all ASCII.
bool ascii_block(const char* p) {
  // memcpy reads the words at any alignment; the mask picks the top bit of each byte, which ASCII
  // leaves clear.
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + sizeof a, sizeof b);
  return ((a | b) & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // A server log is mostly ASCII; whole blocks of it need no decoding.
    if (n - i >= 16 && ascii_block(text.data() + i)) {
      i += 16;
      continue;
    }
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The lowest value that needs this length: C0 80 decodes to 0, which is below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = b0 & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// pos must be at the lead byte of a character in valid text. E2 80 94 goes from 0x2 to 0x80 to
// 0x2014, with length 3.
CodePoint decode_utf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  char32_t cp = b0 & (len == 2 ? 0x1Fu : len == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3Fu);
  return {cp, len};
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace shell
