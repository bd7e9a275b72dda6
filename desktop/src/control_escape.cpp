#include "desktop/control_escape.h"

#include <cstddef>
#include <cstdio>

namespace desktop {
namespace {

struct Control {
  char32_t code_point = 0;
  std::size_t length = 0;  // in bytes; 0 when the text at that place is no control character
};

unsigned char byte_at(std::string_view text, std::size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

// UTF-8 lead bytes never occur inside another character, so the C1 controls (C2 80 to C2 9F)
// and the separators (E2 80 A8, E2 80 A9) are found by their bytes alone.
Control control_at(std::string_view text, std::size_t pos) {
  const unsigned char first = byte_at(text, pos);
  if (first < 0x20 || first == 0x7f) return {first, 1};
  const unsigned char second = byte_at(text, pos + 1);
  if (first == 0xc2 && second >= 0x80 && second <= 0x9f) return {second, 2};
  const unsigned char third = byte_at(text, pos + 2);
  if (first == 0xe2 && second == 0x80 && (third == 0xa8 || third == 0xa9))
    return {0x2000U + (third - 0x80U), 3};
  return {};
}

void append_escape(std::string& out, char32_t code_point) {
  switch (code_point) {
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    default:
      break;
  }
  char hex[16];
  const int length = std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(code_point));
  out.append(hex, static_cast<std::size_t>(length));
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Control control = control_at(text, pos);
    if (control.length == 0) {
      out.push_back(text[pos++]);
      continue;
    }
    append_escape(out, control.code_point);
    pos += control.length;
  }
  return out;
}

}  // namespace desktop
