/*
 * Brings the host part of a URL into its normal written form, or refuses it. parse_host chooses
 * the route: bracketed text goes through parse_ipv6 and serialize_ipv6, the host of a non-special
 * scheme is checked and percent-encoded, and other hosts are decoded and converted to ASCII. The
 * last label of that ASCII form then decides whether it must be an IPv4 address or is a domain. No
 * state is kept between calls.
 */
#include "url_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "domain_to_ascii.h"
#include "percent_encoding.h"

namespace desktop {

namespace {

constexpr std::string_view kBadHostname = "Bad hostname";
constexpr std::string_view kBadIpv6 = "Bad IPv6 address";

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// "%" is refused only here, since an opaque host may keep its escapes. A domain has already been
// decoded once, so "%2541" arrives as "%41" and fails.
bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u < 0x20 || c == '%' || u == 0x7F;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part of an IPv4 address: decimal, octal after a "0", hexadecimal after "0x". Values beyond
// what any address holds are capped, which is all the caller needs to refuse them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t radix = 10;
  // A bare "0x" leaves no digits and counts as 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    // "010" is 8 and "08" is no number; a lone "0" stays decimal.
    radix = 8;
    text.remove_prefix(1);
  }
  // The cap lies above 2^32, the largest limit parse_ipv4 compares with, and low enough that the
  // multiplication by 16 cannot overflow 64 bits.
  constexpr std::uint64_t cap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0 || static_cast<std::uint64_t>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<std::uint64_t>(digit), cap);
  }
  return value;
}

// True commits the host to parse_ipv4, whose failure then refuses the host. One trailing dot is
// ignored, as in "1.2.3.4.".
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_labels(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Catches digits that are no valid number, such as "09", so "a.09" is refused and not taken for
  // a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_labels(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(std::string(kBadHostname));
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail(std::string(kBadHostname));
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail(std::string(kBadHostname));
  // With one to four parts the limit runs from 2^32 down to 2^8.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return fail(std::string(kBadHostname));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.append(std::to_string((address >> shift) & 0xFF));
    if (shift > 0) out.push_back('.');
  }
  return out;
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. `piece` is the next slot to fill, and `compress` is the
// slot just after "::", which itself takes up one slot and so stands for at least one zero.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Reading past the end yields NUL, which makes looking ahead possible; at_end tells it from a
  // NUL in the text.
  const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  const auto at_end = [&] { return i >= input.size(); };
  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::nullopt;
    i += 2;
    compress = ++piece;
  }
  while (!at_end()) {
    if (piece == 8) return std::nullopt;
    // The colon after a piece is consumed with that piece, so one seen here completes a "::", and
    // a second "::" would be ambiguous.
    if (at(i) == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && hex_digit(at(i)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.' && !at_end()) {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal are the first decimal number of an IPv4 tail, so they
      // are read again.
      i -= length;
      // The tail fills two slots, so it can start at slot 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (at(i) != '.' || numbers_seen >= 4) return std::nullopt;
          ++i;
        }
        if (at_end() || !is_digit(at(i))) return std::nullopt;
        while (!at_end() && is_digit(at(i))) {
          const auto number = static_cast<unsigned>(at(i) - '0');
          if (!part) {
            part = number;
          } else if (*part == 0) {
            // A number after a leading zero, as in "01", is refused.
            return std::nullopt;
          } else {
            part = *part * 10 + number;
          }
          if (*part > 255) return std::nullopt;
          ++i;
        }
        // Two numbers share a slot: "1.2" is stored as 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!at_end() && at(i) == ':') {
      ++i;
      // A single colon may not end the address.
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the gap to the end, swapping them with zeros: "::1" holds 1 in slot 1
    // with compress 1 and piece 2, and one swap takes it to slot 7.
    std::size_t swaps = piece - *compress;
    for (std::size_t k = 7; k != 0 && swaps > 0; --k, --swaps) std::swap(address[k], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a single zero from being shortened, and the strict comparison below lets
  // the first of two equal runs win.
  std::size_t best = 1;
  for (std::size_t k = 0; k < 8;) {
    std::size_t end = k;
    while (end < 8 && address[end] == 0) ++end;
    if (end - k > best) {
      best = end - k;
      compress = k;
    }
    k = end == k ? k + 1 : end;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t k = 0; k < 8; ++k) {
    if (compress && k == *compress) {
      // After an earlier piece one colon is already written, so one more completes the "::".
      out.append(k == 0 ? "::" : ":");
      k += best - 1;
      continue;
    }
    std::string piece;
    // Drops leading zeros, yet still writes "0" for a zero piece.
    for (unsigned value = address[k]; value != 0 || piece.empty(); value >>= 4) piece.insert(piece.begin(), hex[value & 0xF]);
    out.append(piece);
    if (k != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input)
    if (is_forbidden_host_code_point(c)) return fail(std::string(kBadHostname));
  std::string out;
  percent_encode_to(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    // Both brackets must be there, which also keeps the length minus 2 from wrapping.
    if (!input.ends_with(']')) return fail(std::string(kBadIpv6));
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(std::string(kBadIpv6));
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(input);
  const auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii || ascii->empty()) return fail(std::string(kBadHostname));
  // Checked after decoding, which can bring in delimiters: "a%2Fb" becomes "a/b" and is refused.
  for (const char c : *ascii)
    if (is_forbidden_domain_code_point(c)) return fail(std::string(kBadHostname));
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return *ascii;
}

}  // namespace desktop
