/*
 * Parses absolute URL text into normalised parts and rebuilds the full address from them.
 * parse_url checks the encoding, trims the text and runs Parser, a state machine that takes one
 * byte per step and fills a Record, from which serialize makes the Url. The states share buffer_,
 * and each leaves it empty for its successor, except that file_host passes a drive letter on to
 * path. The loop advances pointer_ after every step, so a state that wants its byte read again by
 * the next state moves the pointer back first.
 */
#include "desktop/url.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ascii_case.h"
#include "percent_encoding.h"
#include "url_host.h"

namespace desktop {

namespace {

constexpr std::string_view kBadScheme = "Bad scheme";
constexpr std::string_view kNoHost = "No host part in the URL";
constexpr std::string_view kBadPort = "Port number was not a decimal number between 0 and 65535";
constexpr std::string_view kNotUtf8 = "Malformed input to a URL function";

struct SpecialScheme {
  std::string_view name;
  std::string_view default_port;
};
// Names are in lower case because the scheme state folds its input before the lookup. The states
// for "file" never lead to the port state, so its empty default is used only when serialising.
constexpr SpecialScheme kSpecialSchemes[] = {
    {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}, {"file", ""},
};

const SpecialScheme* special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes)
    if (special.name == scheme) return &special;
  return nullptr;
}

// GLib's check stops at a NUL byte, which an address may hold: it is percent-encoded like any
// other control.
bool valid_utf8(std::string_view text) {
  // Checks the stretches between NULs: "a", NUL, "b" is read at 0 and at 2, then start becomes 4
  // and the loop ends. No multi-byte sequence contains a NUL, so cutting there splits no
  // character.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t nul = std::min(text.find('\0', start), text.size());
    if (!g_utf8_validate(text.data() + start, static_cast<gssize>(nul - start), nullptr)) return false;
    start = nul + 1;
  }
  return true;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as controls.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
std::string preprocess(std::string_view text) {
  while (!text.empty() && is_c0_control_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_control_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Folds `text` only, so `lower_text` must already be in lower case.
bool equals_lower(std::string_view text, std::string_view lower_text) {
  if (text.size() != lower_text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != lower_text[i]) return false;
  return true;
}

// Segments are not decoded while parsing, so an escaped dot has to be recognised in its written
// form, "%2e" or "%2E".
bool is_single_dot(std::string_view segment) { return segment == "." || equals_lower(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_lower(segment, ".%2e") || equals_lower(segment, "%2e.") ||
         equals_lower(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

struct Record {
  std::string scheme;
  const SpecialScheme* special = nullptr;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::string> port;  // only when it is not the scheme's default
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_file() const { return scheme == "file"; }

  void shorten_path() {
    if (is_file() && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
    if (!path.empty()) path.pop_back();
  }
};

// After scheme there are four routes: "file" takes the file states, other special schemes go
// through the two slash states to authority, "a:/" goes to path_or_authority, and the rest is an
// opaque path.
enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The URL Standard's basic URL parser without a base URL or a state override, over UTF-8 bytes:
// every code point that the Standard looks at is ASCII, and the encode sets take all others whole.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  Result<Record> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
      // The end of input gets a step of its own with c as NUL. A real NUL in the input looks the
      // same, so the states have to consult eof as well.
      const bool eof = pointer_ >= size;
      const char c = eof ? '\0' : input_[static_cast<std::size_t>(pointer_)];
      if (auto done = step(c, eof); !done) return std::unexpected(done.error());
      if (pointer_ >= size) break;
    }
    return std::move(url_);
  }

 private:
  bool special() const { return url_.special != nullptr; }
  bool ends_segment(char c, bool eof) const { return eof || c == '/' || (special() && c == '\\'); }
  bool ends_authority(char c, bool eof) const { return ends_segment(c, eof) || c == '?' || c == '#'; }
  // Looks one byte past the current one; false when the current byte is the last.
  bool remaining_starts_with(char c) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() && input_[next] == c;
  }
  void back() { --pointer_; }

  // On to `next` after a slash; anything else is read again as the start of the path.
  void slash_or_path(bool slash, State next) {
    if (slash) {
      state_ = next;
    } else {
      state_ = State::path;
      back();
    }
  }

  void start_query() {
    // Present from here on, even if no byte follows the "?".
    url_.query.emplace();
    state_ = State::query;
  }

  void start_fragment() {
    url_.fragment.emplace();
    state_ = State::fragment;
  }

  Result<void> step(char c, bool eof) {
    switch (state_) {
      case State::scheme_start:
        if (!eof && is_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::scheme;
          return {};
        }
        return fail(std::string(kBadScheme));
      case State::scheme:
        if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer_.push_back(ascii_lower(c));
          return {};
        }
        // There is no base URL to resolve against, so text without a colon, such as "example.com",
        // fails when the end is reached.
        if (eof || c != ':') return fail(std::string(kBadScheme));
        url_.scheme = std::exchange(buffer_, {});
        url_.special = special_scheme(url_.scheme);
        if (url_.is_file()) {
          state_ = State::file;
        } else if (special()) {
          state_ = State::special_authority_slashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          url_.opaque_path.emplace();
          state_ = State::opaque_path;
        }
        return {};
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer_;
        } else {
          back();
        }
        return {};
      case State::special_authority_ignore_slashes:
        if (eof || (c != '/' && c != '\\')) {
          state_ = State::authority;
          back();
        }
        return {};
      case State::path_or_authority:
        slash_or_path(!eof && c == '/', State::authority);
        return {};
      case State::authority:
        return authority(c, eof);
      case State::host:
        return host(c, eof);
      case State::port:
        return port(c, eof);
      case State::file:
        url_.host.emplace();
        slash_or_path(!eof && (c == '/' || c == '\\'), State::file_slash);
        return {};
      case State::file_slash:
        slash_or_path(!eof && (c == '/' || c == '\\'), State::file_host);
        return {};
      case State::file_host:
        return file_host(c, eof);
      case State::path_start:
        if (special()) {
          state_ = State::path;
          if (eof || (c != '/' && c != '\\')) back();
        } else if (!eof && c == '?') {
          start_query();
        } else if (!eof && c == '#') {
          start_fragment();
        } else if (!eof) {
          state_ = State::path;
          if (c != '/') back();
        }
        return {};
      case State::path:
        path(c, eof);
        return {};
      case State::opaque_path:
        if (!eof && c == '?') {
          start_query();
        } else if (!eof && c == '#') {
          start_fragment();
        } else if (!eof) {
          percent_encode_to(*url_.opaque_path, std::string_view(&c, 1), EncodeSet::c0_control);
        }
        return {};
      case State::query:
        if (eof || c == '#') {
          // The query is collected raw and encoded in one go when it ends; special schemes have
          // their own encode set.
          percent_encode_to(*url_.query, buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
          buffer_.clear();
          if (!eof) start_fragment();
        } else {
          buffer_.push_back(c);
        }
        return {};
      case State::fragment:
        if (!eof) percent_encode_to(*url_.fragment, std::string_view(&c, 1), EncodeSet::fragment);
        return {};
    }
    return {};
  }

  Result<void> authority(char c, bool eof) {
    if (!eof && c == '@') {
      // An earlier "@" turned out to belong to the credentials, so it is put back escaped: in
      // "a@b@h" the second "@" finds "b" and processes "%40b". The password flag outlives the
      // buffer, so only the first colon of all the credentials separates name from password.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (const char b : buffer_) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_to(password_token_seen_ ? url_.password : url_.username, std::string_view(&b, 1),
                          EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (ends_authority(c, eof)) {
      if (at_sign_seen_ && buffer_.empty()) return fail(std::string(kNoHost));
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_.push_back(c);
    }
    return {};
  }

  Result<void> host(char c, bool eof) {
    // Colons inside brackets belong to an IPv6 address and do not start a port.
    if (!eof && c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail(std::string(kNoHost));
      return take_host(State::port);
    }
    if (ends_authority(c, eof)) {
      back();
      if (special() && buffer_.empty()) return fail(std::string(kNoHost));
      return take_host(State::path_start);
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(c);
    return {};
  }

  Result<void> take_host(State next) {
    auto parsed = parse_host(buffer_, special());
    if (!parsed) return std::unexpected(parsed.error());
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = next;
    return {};
  }

  Result<void> port(char c, bool eof) {
    if (!eof && is_digit(c)) {
      buffer_.push_back(c);
      return {};
    }
    if (!ends_authority(c, eof)) return fail(std::string(kBadPort));
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (const char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // Checked after each digit, so value never exceeds 655359 and cannot wrap, however many
        // digits follow.
        if (value > 65535) return fail(std::string(kBadPort));
      }
      // Going through the number drops leading zeros: "0080" becomes "80", which for http is the
      // default and is not stored.
      std::string text = std::to_string(value);
      if (!special() || text != url_.special->default_port) url_.port = std::move(text);
      buffer_.clear();
    }
    state_ = State::path_start;
    back();
    return {};
  }

  Result<void> file_host(char c, bool eof) {
    if (!eof && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer_.push_back(c);
      return {};
    }
    back();
    if (is_windows_drive_letter(buffer_)) {
      // The buffer stays: it is the path's first segment.
      state_ = State::path;
      return {};
    }
    if (buffer_.empty()) {
      url_.host.emplace();
      state_ = State::path_start;
      return {};
    }
    auto parsed = parse_host(buffer_, true);
    if (!parsed) return std::unexpected(parsed.error());
    // "localhost" means the same as no host for a file, so both end up as the empty host.
    url_.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
    buffer_.clear();
    state_ = State::path_start;
    return {};
  }

  void path(char c, bool eof) {
    if (!(ends_segment(c, eof) || c == '?' || c == '#')) {
      percent_encode_to(buffer_, std::string_view(&c, 1), EncodeSet::path);
      return;
    }
    // A dot segment that ends the path leaves an empty segment, which keeps the final slash:
    // "/a/.." gives "/" and "/a/." gives "/a/". With a slash after it nothing is added, so
    // "/a/../b" gives "/b".
    const bool slash = !eof && (c == '/' || (special() && c == '\\'));
    if (is_double_dot(buffer_)) {
      url_.shorten_path();
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_)) {
      if (!slash) url_.path.emplace_back();
    } else {
      // Only a first segment can be a drive; "C|" is rewritten to "C:" so that shorten_path
      // recognises it.
      if (url_.is_file() && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (!eof && c == '?') {
      start_query();
    } else if (!eof && c == '#') {
      start_fragment();
    }
  }

  std::string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::scheme_start;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  Record url_;
};

Url serialize(Record record) {
  Url url;
  url.scheme = record.scheme;
  url.username = record.username;
  url.password = record.password;
  url.host = record.host.value_or("");
  url.port = record.port ? *record.port : std::string(record.special ? record.special->default_port : "");
  if (record.opaque_path) {
    url.path = *record.opaque_path;
  } else {
    for (const std::string& segment : record.path) url.path.append("/").append(segment);
  }
  url.query = record.query.value_or("");
  url.fragment = record.fragment.value_or("");

  // Appends rather than operator+: g++ 12 misreports string concatenation under -Wrestrict.
  url.href.append(url.scheme).append(":");
  if (record.host) {
    url.href.append("//");
    if (!url.username.empty() || !url.password.empty()) {
      url.href.append(url.username);
      if (!url.password.empty()) url.href.append(":").append(url.password);
      url.href.append("@");
    }
    url.href.append(url.host);
    if (record.port) url.href.append(":").append(*record.port);
  }
  // Without a host, a path that starts with an empty segment would read as a host.
  if (!record.host && !record.opaque_path && record.path.size() > 1 && record.path.front().empty())
    url.href.append("/.");
  url.href.append(url.path);
  if (record.query) url.href.append("?").append(url.query);
  if (record.fragment) url.href.append("#").append(url.fragment);
  return url;
}

}  // namespace

// The encoding is checked first; preprocess then removes only ASCII bytes, so the parser still
// gets valid UTF-8.
Result<Url> parse_url(std::string_view text) {
  if (!valid_utf8(text)) return fail(std::string(kNotUtf8));
  auto record = Parser(preprocess(text)).run();
  if (!record) return std::unexpected(record.error());
  return serialize(std::move(*record));
}

}  // namespace desktop
