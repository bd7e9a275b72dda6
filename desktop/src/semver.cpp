/*
 * Parses, prints and orders semantic versions. A cursor walks the text once, and the first fault
 * ends parsing with a message that names the part being read. Numeric pre-release identifiers are
 * held as numbers and the rest as text, and the ordering relies on that split. Build metadata
 * stays text and counts only in compare(), not in precedence().
 */
#include "desktop/semver.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace desktop::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Control and non-ASCII bytes are shown in hex, which keeps the message printable.
  if (byte < 0x20 || byte >= 0x7F) {
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0x0F];
  }
  return std::string("character '") + c + "'";
}

// A cursor over the text with the one message shape for every fault.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
  // The caller must have checked at_end() first; there is no character to read at the end.
  [[nodiscard]] char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  [[nodiscard]] Error unexpected(std::string_view while_parsing) const {
    if (at_end())
      return {"unexpected end of input while parsing " + std::string(while_parsing)};
    return {
            "unexpected " + describe(peek()) + " while parsing " + std::string(while_parsing)};
  }

  // Reads as many digits as there are and leaves the next character to the caller. In "1.x.0" the
  // minor number finds no digits and reports "unexpected character 'x' while parsing minor version
  // number".
  Result<std::uint64_t> number(std::string_view what) {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(peek())) advance();
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (digits.empty()) {
      pos_ = start;
      return std::unexpected(unexpected(what));
    }
    // A lone "0" is a valid number; "01" is not.
    if (digits.size() > 1 && digits.front() == '0')
      return fail("invalid leading zero in " + std::string(what));
    return to_u64(digits, what);
  }

  // Consumes `c` or reports what stood in its place.
  Result<void> expect(char c, std::string_view while_parsing) {
    if (at_end() || peek() != c) return std::unexpected(unexpected(while_parsing));
    advance();
    return {};
  }

  // Dot-separated identifiers up to '+' or the end; `where` names the part in messages.
  Result<std::vector<std::string_view>> identifiers(std::string_view where, char stop) {
    // The views point into the parsed text, so they are good only as long as that text lives.
    std::vector<std::string_view> out;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) advance();
      if (pos_ == start) {
        // Nothing was read: a separator or the end here means an empty segment, as in
        // "1.0.0-a..b", while another character is reported as itself.
        if (at_end() || peek() == '.' || peek() == stop)
          return fail("empty identifier segment in " + std::string(where));
        return std::unexpected(unexpected(where));
      }
      out.push_back(text_.substr(start, pos_ - start));
      if (at_end() || peek() == stop) return out;
      if (peek() != '.') return std::unexpected(unexpected(where));
      // Having passed a dot, the loop demands another identifier, so a trailing dot is an error.
      advance();
    }
  }

  static Result<std::uint64_t> to_u64(std::string_view digits, std::string_view what) {
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, so the value never wraps. At 1844674407370955161 a further 5
      // still fits and gives the maximum, while a 6 makes the limit 1844674407370955160 and is
      // refused.
      if (value > (max - digit) / 10)
        return fail("value of " + std::string(what) + " does not fit in 64 bits");
      value = value * 10 + digit;
    }
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool all_digits(std::string_view text) {
  // all_of is true for an empty text, so that case is excluded first.
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

std::strong_ordering compare_pre(const std::vector<Identifier>& a, const std::vector<Identifier>& b) {
  // A release ranks above any of its pre-releases.
  if (a.empty() || b.empty()) return b.size() <=> a.size();
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto* an = std::get_if<std::uint64_t>(&a[i].value);
    const auto* bn = std::get_if<std::uint64_t>(&b[i].value);
    std::strong_ordering order = std::strong_ordering::equal;
    if (an && bn) {
      order = *an <=> *bn;
    } else if (an || bn) {
      // A number ranks below a text at the same place, so "alpha.1" comes before "alpha.beta".
      order = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = std::get<std::string>(a[i].value) <=> std::get<std::string>(b[i].value);
    }
    if (order != 0) return order;
  }
  // With all shared identifiers equal, the longer list ranks higher: "alpha" comes before
  // "alpha.1".
  return a.size() <=> b.size();
}

// Digit strings of any length by value; equal values (leading zeros differ) by their text, so
// that only identical identifiers compare equal.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view av = strip(a);
  const std::string_view bv = strip(b);
  // Without leading zeros, more digits mean a larger value, and equal lengths compare as text.
  // "10" beats "9" by length; "007" and "7" tie on value, and the text then puts "007" first.
  if (auto order = av.size() <=> bv.size(); order != 0) return order;
  if (auto order = av <=> bv; order != 0) return order;
  return a <=> b;
}

std::strong_ordering compare_build(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    // Build identifiers may have leading zeros and any length, so they are compared as digit
    // strings rather than converted to 64 bits.
    if (an && bn) {
      order = compare_digits(a[i], b[i]);
    } else if (an || bn) {
      order = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i] <=> b[i];
    }
    if (order != 0) return order;
  }
  // This also places a version without build metadata below the same version with some.
  return a.size() <=> b.size();
}

}  // namespace

Result<Version> parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semantic version");
  Parser p(text);
  Version v;

  auto major = p.number("major version number");
  if (!major) return std::unexpected(major.error());
  if (auto dot = p.expect('.', "major version number"); !dot) return std::unexpected(dot.error());
  auto minor = p.number("minor version number");
  if (!minor) return std::unexpected(minor.error());
  if (auto dot = p.expect('.', "minor version number"); !dot) return std::unexpected(dot.error());
  auto patch = p.number("patch version number");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;

  if (!p.at_end() && p.peek() == '-') {
    p.advance();
    // Stops at "+", which is left for the build part below.
    auto ids = p.identifiers("pre-release identifier", '+');
    if (!ids) return std::unexpected(ids.error());
    for (std::string_view id : *ids) {
      if (all_digits(id)) {
        // Only all-digit identifiers are bound by this rule: "0a" is text and passes, "01" is
        // refused.
        if (id.size() > 1 && id.front() == '0')
          return fail("invalid leading zero in pre-release identifier");
        auto value = Parser::to_u64(id, "pre-release identifier");
        if (!value) return std::unexpected(value.error());
        v.pre.push_back(Identifier{*value});
      } else {
        v.pre.push_back(Identifier{std::string(id)});
      }
    }
  }
  if (!p.at_end() && p.peek() == '+') {
    p.advance();
    // "+" does not end this part, so a second "+" is reported as unexpected. A NUL byte after an
    // identifier does end it, and the check for leftover text then refuses it.
    auto ids = p.identifiers("build metadata", '\0');
    if (!ids) return std::unexpected(ids.error());
    for (std::string_view id : *ids) v.build.emplace_back(id);
  }
  if (!p.at_end()) {
    // The message names the last part that was read: "1.2.3x" fails while parsing the patch
    // version number.
    const std::string_view after = !v.build.empty() ? "build metadata"
                                   : !v.pre.empty() ? "pre-release identifier"
                                                    : "patch version number";
    return std::unexpected(p.unexpected(after));
  }
  return v;
}

std::string to_string(const Version& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  for (std::size_t i = 0; i < version.pre.size(); ++i) {
    // The first identifier is introduced by "-" and later ones by dots, so an empty list prints
    // nothing, not even the sign.
    out += i == 0 ? '-' : '.';
    const auto& value = version.pre[i].value;
    if (const auto* n = std::get_if<std::uint64_t>(&value))
      out += std::to_string(*n);
    else
      out += std::get<std::string>(value);
  }
  for (std::size_t i = 0; i < version.build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += version.build[i];
  }
  return out;
}

// Zero here does not mean identical: "1.0.0+a" and "1.0.0+b" have the same precedence, and only
// compare() tells them apart.
std::strong_ordering precedence(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  return compare_pre(a.pre, b.pre);
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto order = precedence(a, b); order != 0) return order;
  return compare_build(a.build, b.build);
}

}  // namespace desktop::semver
