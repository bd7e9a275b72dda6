/*
 * Compiles a glob pattern into tokens once and then matches texts against them. Pattern and text
 * go through the same UTF-8 decoder, so "?" and classes count characters, not bytes. Matching
 * covers the whole text, is case-sensitive and gives "/" no special role, so "*" runs across it.
 */
#include "desktop/glob_pattern.h"

#include <cstddef>
#include <optional>
#include <string>

namespace desktop {

namespace {

// Bytes that do not start a valid UTF-8 sequence stand for themselves in a range no valid
// character uses, so they match only the same stray byte.
constexpr char32_t kStrayByteBase = 0x110000;

char32_t stray(unsigned char byte) { return kStrayByteBase + byte; }

// The character at `pos`, advancing `pos` past it.
char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    value = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    value = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    value = lead & 0x07U;
  } else {
    ++pos;
    return stray(lead);
  }
  // The length is checked before the loop reads the following bytes, so a sequence cut off at the
  // end of the text is not read past it.
  if (pos + length > text.size()) {
    ++pos;
    return stray(lead);
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if ((byte & 0xC0U) != 0x80U) {
      // Only the lead byte is consumed, and the bytes after it are decoded afresh. E2 82 41 gives
      // 0x1100E2, 0x110082 and then "A".
      ++pos;
      return stray(lead);
    }
    value = (value << 6U) | (byte & 0x3FU);
  }
  pos += length;
  return value;
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_char(text, pos));
  return chars;
}

std::unexpected<Error> malformed(std::string_view pattern, std::string_view reason,
                                 std::size_t offset) {
  return fail("glob pattern \"" + std::string(pattern) + "\" does not compile: " +
                  std::string(reason) + " at offset " + std::to_string(offset));
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t start = pos;
    const char32_t ch = next_char(pattern, pos);
    Token token;
    if (ch == U'*') {
      // "**" matches what "*" does, so a run of stars becomes one token.
      if (!tokens.empty() && tokens.back().kind == Token::Kind::any_run) continue;
      token.kind = Token::Kind::any_run;
    } else if (ch == U'?') {
      token.kind = Token::Kind::any_one;
    } else if (ch == U'\\') {
      if (pos == pattern.size()) return malformed(pattern, "dangling escape", start);
      // The escaped character keeps the default token kind and is stored as it is, so "\*" matches
      // only a star.
      token.ch = next_char(pattern, pos);
    } else if (ch == U'[') {
      token.kind = Token::Kind::char_class;
      // Looking at raw bytes is enough here, because "!", "^", "-" and "]" are ASCII and each take
      // one byte.
      if (pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^')) {
        token.negated = true;
        ++pos;
      }
      bool closed = false;
      bool first = true;
      while (pos < pattern.size()) {
        const std::size_t member_start = pos;
        char32_t low = next_char(pattern, pos);
        // A "]" right after the opening (or its negation) is a member, as in "[]a]".
        if (low == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (low == U'\\') {
          if (pos == pattern.size()) return malformed(pattern, "dangling escape", member_start);
          low = next_char(pattern, pos);
        }
        // A single member is stored as a range of one, so "[a-cx]" becomes a to c and x to x.
        char32_t high = low;
        // "a-z" is a range; a "-" before the closing "]" is a member.
        if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
          ++pos;
          high = next_char(pattern, pos);
          if (high == U'\\') {
            // The backslash was the last byte read, so its offset is one before the end.
            if (pos == pattern.size()) return malformed(pattern, "dangling escape", pos - 1);
            high = next_char(pattern, pos);
          }
          if (high < low) return malformed(pattern, "reversed character range", member_start);
        }
        token.ranges.emplace_back(low, high);
      }
      if (!closed) return malformed(pattern, "unclosed character class", start);
    } else {
      token.ch = ch;
    }
    tokens.push_back(std::move(token));
  }
  return GlobPattern(std::string(pattern), std::move(tokens));
}

bool GlobPattern::token_accepts(const Token& token, char32_t ch) {
  switch (token.kind) {
    case Token::Kind::literal:
      return token.ch == ch;
    case Token::Kind::any_one:
      return true;
    case Token::Kind::char_class: {
      bool inside = false;
      // The ranges may overlap and stand in any order; one hit is enough. A class with negation
      // accepts exactly the characters that no range holds.
      for (const auto& [low, high] : token.ranges)
        if (low <= ch && ch <= high) inside = true;
      return inside != token.negated;
    }
    case Token::Kind::any_run:
      // A run has no single character to accept; matches() handles it before it asks here.
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  const std::vector<char32_t> chars = decode(text);
  std::size_t t = 0;
  std::size_t p = 0;
  // Backtracking only to the latest "*" is enough: an earlier one can never do better.
  std::optional<std::size_t> star_token;
  std::size_t star_text = 0;
  while (t < chars.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      // The star first takes nothing. Its token and the text position are kept so that a later
      // mismatch can come back and let it take more.
      star_token = p++;
      star_text = t;
    } else if (p < tokens_.size() && token_accepts(tokens_[p], chars[t])) {
      ++p;
      ++t;
    } else if (star_token) {
      // The star takes one more character and the tokens after it start over. For "a*bc" on
      // "abbc", "c" fails on the second "b", so the star takes the first "b" and "bc" then matches
      // the rest.
      p = *star_token + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  // Once the text is used up, only stars may remain, since they can match nothing.
  return p == tokens_.size();
}

}  // namespace desktop
