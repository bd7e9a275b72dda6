#pragma once

#include <string>
#include <string_view>

namespace desktop {

// ASCII letters only, whatever the locale: schemes, hosts and percent-escapes compare this way.
[[nodiscard]] inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace desktop
