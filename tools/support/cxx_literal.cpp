/*
 * Builds the literal in one pass, where each byte is backslash-escaped, copied or written in
 * octal.
 */
#include "support/cxx_literal.h"

#include <cstdio>

namespace tools {

std::string cxx_literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += ch;
    } else {
      char buf[8];
      // Three digits is the longest octal escape, so a digit after it stays separate: newline then
      // "7" gives \0127.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace tools
