#pragma once

#include <string>
#include <string_view>

namespace tools {

// A C++ string literal, quotes included, that spells `text` byte for byte. Everything outside
// printable ASCII is an octal escape, and so is "?", which could otherwise start a trigraph.
[[nodiscard]] std::string cxx_literal(std::string_view text);

}  // namespace tools
