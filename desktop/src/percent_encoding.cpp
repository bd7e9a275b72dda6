/*
 * Encodes and decodes "%XX" escapes byte by byte. The path set builds on the query set and the
 * userinfo set on the path set, so a character added to a smaller set reaches the larger ones.
 */
#include "percent_encoding.h"

namespace desktop {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_query_set(unsigned char c) {
  return c <= 0x20 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return c < 0x20 || c > 0x7E;
    case EncodeSet::fragment:
      return c <= 0x20 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return in_query_set(c);
    case EncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case EncodeSet::path:
      return in_path_set(c);
    case EncodeSet::userinfo:
      // The range from "[" to "^" also holds the backslash and "]".
      return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
             c == '|';
  }
  return true;
}

void percent_encode_to(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // A plain char may be negative, and shifting it would give a wrong index into the digits.
    const auto c = static_cast<unsigned char>(ch);
    // No set holds "%", so escapes already in the text pass through unchanged. The bytes C3 A9
    // become "%C3%A9".
    if (in_encode_set(c, set)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = (text[i] == '%' && i + 2 < text.size()) ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low < 0) {
      // Only the "%" itself is copied; what follows it is looked at again as ordinary text.
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    // Decoding is a single pass: "%2541" gives "%41", not "A".
    i += 2;
  }
  return out;
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1))
    if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) return std::nullopt;
  // Every "%" is now known to have its two digits, so the lenient decoder leaves none undecoded.
  return percent_decode(text);
}

}  // namespace desktop
