#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8 text and its length in bytes.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
[[nodiscard]] CodePoint decode_utf8(std::string_view text, std::size_t pos);

// The Unicode White_Space property.
[[nodiscard]] bool is_unicode_white_space(char32_t c);

}  // namespace shell
