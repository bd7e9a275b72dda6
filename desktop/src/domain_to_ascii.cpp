#include "domain_to_ascii.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ascii_case.h"
#include "desktop/glib_handle.h"

namespace desktop {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_ace_label(std::string_view ascii_domain) {
  for (const std::string_view label : split_labels(ascii_domain))
    if (label.starts_with("xn--")) return true;
  return false;
}

void append_utf8(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p))
    out.push_back(g_utf8_get_char(p));
  return out;
}

bool in(gunichar c, gunichar first, gunichar last) { return c >= first && c <= last; }

bool is_cherokee(gunichar c) { return in(c, 0x13A0, 0x13FD) || in(c, 0xAB70, 0xABBF); }

std::optional<std::string> nfkc(std::string_view text) {
  GText normal(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFKC));
  if (!normal) return std::nullopt;
  return std::string(normal.get());
}

// Code points that nameprep (IDNA 2003) accepts and UTS #46 refuses: letters whose case pairs
// changed, the Hangul fillers, Khmer's inherent vowels, a Mongolian soft hyphen and a few
// compatibility ideographs.
bool disallowed_since_nameprep(gunichar c) {
  return c == 0x04C0 || in(c, 0x10A0, 0x10C5) || c == 0x115F || c == 0x1160 || in(c, 0x17B4, 0x17B5) ||
         c == 0x1806 || c == 0x2132 || c == 0x2183 || c == 0x3164 || c == 0xFFA0 || c == 0x2F868 || c == 0x2F874 ||
         c == 0x2F91F || c == 0x2F95F || c == 0x2F9BF;
}

// Code points that UTS #46 ignores and nameprep does not know: newer variation selectors and
// format characters.
bool ignored_since_nameprep(gunichar c) {
  return c == 0x180F || c == 0x2064 || in(c, 0x1BCA0, 0x1BCA3) || in(c, 0xE0100, 0xE01EF);
}

// The ideographic and full-width full stops separate labels; any other code point whose
// compatibility form holds a full stop ("⒈", "…") is refused rather than split.
bool is_label_separator(gunichar c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

bool holds_full_stop(std::string_view text) {
  const auto stops = code_points(text);
  return std::ranges::any_of(stops, is_label_separator);
}

// The Standard's mapping step is case folding with compatibility normalisation, except that it
// keeps the deviation characters ß and ς; GLib's nameprep lower-cases instead (with the locale's
// rules and the final-sigma context). Folded here first, the text leaves nameprep's lower-casing
// nothing to change. What no mapping here can make agree is refused.
std::optional<std::string> premap(std::string_view domain) {
  std::string mapped;
  for (const gunichar c : code_points(domain)) {
    // GLib drops the joiners, which the Standard keeps where the script's context allows them.
    if (c == 0x200C || c == 0x200D || disallowed_since_nameprep(c)) return std::nullopt;
    if (ignored_since_nameprep(c)) continue;
    if (is_label_separator(c)) {
      mapped.push_back('.');
      continue;
    }
    if (c == 0x00DF || c == 0x03C2) {
      append_utf8(mapped, c);
      continue;
    }
    std::string one;
    append_utf8(one, c);
    const auto compatible = nfkc(one);
    if (!compatible) return std::nullopt;
    if (holds_full_stop(*compatible)) return std::nullopt;
    GText folded(g_utf8_casefold(compatible->data(), static_cast<gssize>(compatible->size())));
    mapped.append(folded.get());
  }
  auto normal = nfkc(mapped);
  // The Standard folds Cherokee to its capitals; nameprep lower-cases them again.
  if (!normal || std::ranges::any_of(code_points(*normal), is_cherokee)) return std::nullopt;
  return normal;
}

enum class Bidi { L, R, EN, AN, ES, CS, ET, ON, BN, NSM, unknown };

bool is_arabic_number(gunichar c) {
  return in(c, 0x0600, 0x0605) || in(c, 0x0660, 0x0669) || in(c, 0x066B, 0x066C) || c == 0x06DD ||
         in(c, 0x0890, 0x0891) || c == 0x08E2 || in(c, 0x10D30, 0x10D39) || in(c, 0x10E60, 0x10E7E);
}

// The blocks of the right-to-left scripts, where a code point without a class of its own is R or AL.
bool in_rtl_blocks(gunichar c) {
  return in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDCF) || in(c, 0xFDF0, 0xFDFF) || in(c, 0xFE70, 0xFEFF) ||
         in(c, 0x10800, 0x10FFF) || in(c, 0x1E800, 0x1EFFF);
}

// The symbols and punctuation of those blocks that are neutral.
bool is_neutral_in_rtl_blocks(gunichar c) {
  return in(c, 0x0606, 0x0607) || in(c, 0x060E, 0x060F) || c == 0x06DE || c == 0x06E9 || in(c, 0x07F6, 0x07F9) ||
         in(c, 0xFD3E, 0xFD4F) || c == 0xFDCF || in(c, 0xFDFD, 0xFDFF) || c == 0x1091F || in(c, 0x10B39, 0x10B3F) ||
         in(c, 0x1EEF0, 0x1EEF1);
}

// The bidirectional class of a code point as far as the bidi rule for labels tells classes apart
// (R and AL alike count as R), from the blocks of the right-to-left scripts and the general
// category.
Bidi bidi_class(gunichar c) {
  if (c < 0x80) {
    if (g_ascii_isdigit(static_cast<char>(c))) return Bidi::EN;
    if (g_ascii_isalpha(static_cast<char>(c))) return Bidi::L;
    if (c == '-' || c == '+') return Bidi::ES;
    if (c == '.' || c == ',' || c == '/' || c == ':') return Bidi::CS;
    if (c == '#' || c == '$' || c == '%') return Bidi::ET;
    if (c < 0x20 || c == 0x7F) return Bidi::BN;
    return Bidi::ON;
  }
  // Vowel signs that do not space and yet are left-to-right.
  if (c == 0x0CBF || c == 0x0CC6 || in(c, 0x11A07, 0x11A08) || c == 0x11C3F) return Bidi::L;
  const GUnicodeType type = g_unichar_type(c);
  if (type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_ENCLOSING_MARK) return Bidi::NSM;
  if (is_arabic_number(c)) return Bidi::AN;
  if (in(c, 0x06F0, 0x06F9)) return Bidi::EN;
  if (c == 0x060C) return Bidi::CS;
  if (in(c, 0x0609, 0x060A) || c == 0x066A) return Bidi::ET;
  if (c == 0xFB29) return Bidi::ES;
  if (is_neutral_in_rtl_blocks(c)) return Bidi::ON;
  if (in_rtl_blocks(c)) return Bidi::R;
  switch (type) {
    case G_UNICODE_FORMAT:
      return Bidi::BN;
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
      return Bidi::L;
    default:
      // Symbols, punctuation, modifier letters and other numbers are left-to-right in some
      // scripts and neutral in others; without the class table they fail the rule.
      return Bidi::unknown;
  }
}

bool is_rtl(Bidi bidi) { return bidi == Bidi::R || bidi == Bidi::AN; }

// RFC 5893's six conditions on one label of a domain that holds right-to-left text.
bool satisfies_bidi_rule(const std::u32string& label) {
  if (label.empty()) return true;
  const Bidi first = bidi_class(label.front());
  if (first != Bidi::L && first != Bidi::R) return false;
  const bool rtl = first != Bidi::L;
  bool has_en = false;
  bool has_an = false;
  std::optional<Bidi> last_strong;  // the last class that is not a mark
  for (const char32_t c : label) {
    const Bidi bidi = bidi_class(c);
    const bool allowed = bidi != Bidi::unknown && (rtl ? bidi != Bidi::L : !is_rtl(bidi));
    if (!allowed) return false;
    has_en = has_en || bidi == Bidi::EN;
    has_an = has_an || bidi == Bidi::AN;
    if (bidi != Bidi::NSM) last_strong = bidi;
  }
  if (!last_strong) return false;
  if (rtl) {
    if (has_en && has_an) return false;
    return *last_strong == Bidi::R || *last_strong == Bidi::EN || *last_strong == Bidi::AN;
  }
  return *last_strong == Bidi::L || *last_strong == Bidi::EN;
}

// The validity criteria of UTS #46 that GLib's nameprep does not apply, on the Unicode form of each
// label.
bool labels_valid(const std::vector<std::u32string>& labels) {
  bool bidi_domain = false;
  for (const std::u32string& label : labels) {
    if (!label.empty() && g_unichar_ismark(label.front())) return false;
    for (const char32_t c : label) {
      if (g_unichar_type(c) == G_UNICODE_UNASSIGNED) return false;
      bidi_domain = bidi_domain || is_rtl(bidi_class(c));
    }
  }
  if (!bidi_domain) return true;
  return std::all_of(labels.begin(), labels.end(), satisfies_bidi_rule);
}

// An ACE label is valid when it decodes and the decoded label maps to itself.
std::optional<std::u32string> decode_label(std::string_view label) {
  if (!label.starts_with("xn--")) return code_points(label);
  const std::string ace(label);
  GText unicode(g_hostname_to_unicode(ace.c_str()));
  if (!unicode || is_ascii(unicode.get())) return std::nullopt;
  GText again(g_hostname_to_ascii(unicode.get()));
  if (!again || ace != again.get()) return std::nullopt;
  std::u32string decoded = code_points(unicode.get());
  // Without the hyphen rules a label may still not read "xn--" once decoded.
  if (decoded.size() >= 4 && decoded.substr(0, 4) == U"xn--") return std::nullopt;
  return decoded;
}

}  // namespace

std::vector<std::string_view> split_labels(std::string_view domain) {
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = domain.find('.', start);
    labels.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (is_ascii(domain)) {
    std::string lower = ascii_lower(domain);
    if (!has_ace_label(lower)) return lower;
  }
  if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr)) return std::nullopt;
  const auto mapped = premap(domain);
  if (!mapped) return std::nullopt;
  // Label by label: GLib refuses a whole domain beyond its own length limits, which the
  // Standard does not have.
  std::string result;
  const std::vector<std::string_view> mapped_labels = split_labels(*mapped);
  for (std::size_t i = 0; i < mapped_labels.size(); ++i) {
    const std::string_view label = mapped_labels[i];
    if (i > 0) result.push_back('.');
    if (is_ascii(label)) {
      result.append(ascii_lower(label));
      continue;
    }
    GText ascii(g_hostname_to_ascii(std::string(label).c_str()));
    if (!ascii) return std::nullopt;
    result.append(ascii_lower(ascii.get()));
  }
  std::vector<std::u32string> labels;
  for (const std::string_view label : split_labels(result)) {
    auto decoded = decode_label(label);
    if (!decoded) return std::nullopt;
    labels.push_back(std::move(*decoded));
  }
  if (!labels_valid(labels)) return std::nullopt;
  return result;
}

}  // namespace desktop
