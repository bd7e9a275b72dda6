#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/error.h"

namespace desktop {

// A glob pattern matched against a whole text, case-sensitively, character by character (UTF-8):
// "*" any run of characters, "?" one character, "[abc]", "[a-z]", "[!a]" or "[^a]" one character
// of (or not of) a class, "\" makes the next character literal. Everything else is literal.
class GlobPattern {
 public:
  [[nodiscard]] static Result<GlobPattern> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { literal, any_one, any_run, char_class } kind = Kind::literal;
    char32_t ch = 0;  // literal
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  };

  GlobPattern(std::string text, std::vector<Token> tokens)
      : text_(std::move(text)), tokens_(std::move(tokens)) {}
  [[nodiscard]] static bool token_accepts(const Token& token, char32_t ch);

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace desktop
