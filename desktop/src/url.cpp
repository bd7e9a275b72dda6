#include "desktop/url.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace desktop {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlString {
  char* text = nullptr;
  CurlString() = default;
  CurlString(const CurlString&) = delete;
  CurlString& operator=(const CurlString&) = delete;
  ~CurlString() { curl_free(text); }
};

std::string get_part(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
  CurlString value;
  if (curl_url_get(handle, part, &value.text, flags) != CURLUE_OK || value.text == nullptr) return {};
  return value.text;
}

// The URL Standard percent-encodes these bytes in a query of a special scheme ("http", "https").
bool in_query_set(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}

bool in_fragment_set(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`';
}

template <class InSet>
std::string percent_encode(std::string_view text, InSet in_set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  // The fragment and query are split off first and encoded by the Standard's sets: libcurl leaves
  // bytes such as '"' or '<' as they stand, and would refuse the raw ones that the Standard encodes.
  std::string_view rest = text;
  std::optional<std::string_view> fragment;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  std::optional<std::string_view> query;
  if (auto mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }

  UrlHandle handle(curl_url());
  if (!handle) return fail(ErrorKind::internal, "out of memory");
  const std::string base(rest);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
    return fail(ErrorKind::parse, curl_url_strerror(rc));

  Url url;
  url.scheme = get_part(handle.get(), CURLUPART_SCHEME);
  url.host = get_part(handle.get(), CURLUPART_HOST);
  url.path = get_part(handle.get(), CURLUPART_PATH);
  if (url.path.empty()) url.path.push_back('/');
  const std::string port = get_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  url.port = get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string user = get_part(handle.get(), CURLUPART_USER);
  const std::string password = get_part(handle.get(), CURLUPART_PASSWORD);

  // Appends rather than operator+: g++ 12 misreports string concatenation under -Wrestrict.
  url.href.append(url.scheme).append("://");
  if (!user.empty()) {
    url.href.append(user);
    if (!password.empty()) url.href.append(":").append(password);
    url.href.append("@");
  }
  url.href.append(url.host);
  if (!port.empty()) url.href.append(":").append(port);
  url.href.append(url.path);
  if (query) {
    url.query = percent_encode(*query, in_query_set);
    url.href.append("?").append(url.query);
  }
  if (fragment) {
    url.fragment = percent_encode(*fragment, in_fragment_set);
    url.href.append("#").append(url.fragment);
  }
  return url;
}

}  // namespace desktop
