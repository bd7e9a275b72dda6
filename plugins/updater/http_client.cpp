#include "updater/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace updater {
namespace {

using desktop::ErrorKind;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr long max_redirects = 10;
// A lying Content-Length must not make the reservation fail; past this the buffer grows as the
// bytes arrive.
constexpr std::uint64_t max_reservation = std::uint64_t{256} << 20;

desktop::Result<void> global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK)
    return desktop::fail(ErrorKind::network, std::string("libcurl could not be initialised: ") +
                                                 curl_easy_strerror(code));
  return {};
}

std::optional<std::string> ca_bundle_from_environment() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// libcurl follows a Location of any 3xx answer but 304.
bool is_followed_redirect(long status) { return status >= 300 && status <= 399 && status != 304; }

// What the header and body callbacks learn of one transfer.
struct Transfer {
  HttpResponse response;
  const ChunkCallback* on_chunk = nullptr;
  // Of the header block being read.
  long block_status = 0;
  bool block_has_location = false;
  std::optional<std::uint64_t> block_length;
  // The last complete block was a redirect that libcurl goes on to follow.
  bool following_redirect = false;
  // The final answer's headers are complete: a failure from here on is a body error.
  bool answer_started = false;

  void on_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      const auto space = line.find(' ');
      block_status = 0;
      if (space != std::string_view::npos) {
        const auto code = digits_value(line.substr(space + 1, 3));
        if (code) block_status = static_cast<long>(*code);
      }
      block_has_location = false;
      block_length.reset();
      return;
    }
    const std::string_view content = trim(line);
    if (content.empty()) {
      if (block_status < 200) return;  // an interim answer: the real one follows
      following_redirect = is_followed_redirect(block_status) && block_has_location;
      if (!following_redirect) {
        answer_started = true;
        response.status = block_status;
        response.content_length = block_length;
        if (block_length) response.body.reserve(static_cast<std::size_t>(std::min(*block_length, max_reservation)));
      }
      return;
    }
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trim(content.substr(0, colon));
    const std::string_view value = trim(content.substr(colon + 1));
    if (iequals(name, "location")) block_has_location = true;
    if (iequals(name, "content-length")) block_length = digits_value(value);
  }

  void on_body(const char* data, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    response.body.insert(response.body.end(), bytes, bytes + length);
    if (on_chunk != nullptr && *on_chunk) (*on_chunk)(length, response.content_length);
  }
};

// An exception must not unwind through libcurl's C frames: a callback that throws (out of memory
// on a large body, or the caller's progress callback) breaks the transfer off instead.
extern "C" std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t length = size * count;
  try {
    static_cast<Transfer*>(user)->on_header_line(std::string_view(data, length));
  } catch (...) {
    return 0;
  }
  return length;
}

extern "C" std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t length = size * count;
  try {
    static_cast<Transfer*>(user)->on_body(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

bool is_redirect_failure(CURLcode code, const Transfer& transfer) {
  if (code == CURLE_TOO_MANY_REDIRECTS) return true;
  return transfer.following_redirect && !transfer.answer_started &&
         (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT);
}

}  // namespace

desktop::Error http_error(HttpFault fault, std::string_view url) {
  std::string_view description;
  switch (fault) {
    case HttpFault::send:
      description = "error sending request";
      break;
    case HttpFault::decode:
      description = "error decoding response body";
      break;
    case HttpFault::body:
      description = "request or response body error";
      break;
    case HttpFault::redirect:
      description = "error following redirect";
      break;
  }
  return {ErrorKind::network, std::string(description) + " for url (" + std::string(url) + ")"};
}

desktop::Result<HttpClient> HttpClient::create(HttpOptions options) {
  if (auto init = global_init(); !init) return std::unexpected(init.error());
  HttpClient client(std::move(options));
  client.ca_bundle_ = ca_bundle_from_environment();
  return client;
}

desktop::Result<HttpResponse> HttpClient::get(const std::string& url, std::string_view accept,
                                              const ChunkCallback& on_chunk) const {
  CurlEasy easy(curl_easy_init());
  if (!easy) return desktop::fail(ErrorKind::network, "libcurl could not create a transfer");
  const std::string accept_header = "Accept: " + std::string(accept);
  CurlSlist headers(curl_slist_append(nullptr, accept_header.c_str()));
  if (!headers) return desktop::fail(ErrorKind::network, "out of memory");

  Transfer transfer;
  transfer.on_chunk = &on_chunk;
  CURL* h = easy.get();
  // Each option is one of libcurl's own; a refusal means this libcurl lacks it.
  const auto set = [h](CURLoption option, auto value) { return curl_easy_setopt(h, option, value); };
  const bool https_only = !options_.allow_insecure_transport && url.rfind("https:", 0) == 0;
  CURLcode setup = CURLE_OK;
  for (CURLcode code : {
           set(CURLOPT_URL, url.c_str()),
           set(CURLOPT_HTTPGET, 1L),
           set(CURLOPT_NOSIGNAL, 1L),
           set(CURLOPT_PROTOCOLS_STR, "http,https"),
           set(CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https"),
           set(CURLOPT_FOLLOWLOCATION, 1L),
           set(CURLOPT_MAXREDIRS, max_redirects),
           set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
           set(CURLOPT_USERAGENT, options_.user_agent.c_str()),
           set(CURLOPT_HTTPHEADER, headers.get()),
           set(CURLOPT_SSL_VERIFYPEER, options_.accept_invalid_certs ? 0L : 1L),
           set(CURLOPT_SSL_VERIFYHOST, options_.accept_invalid_hostnames ? 0L : 2L),
           set(CURLOPT_HEADERFUNCTION, &header_callback),
           set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer)),
           set(CURLOPT_WRITEFUNCTION, &write_callback),
           set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer)),
       })
    if (code != CURLE_OK && setup == CURLE_OK) setup = code;
  if (ca_bundle_ && setup == CURLE_OK) setup = set(CURLOPT_CAINFO, ca_bundle_->c_str());
  if (setup != CURLE_OK)
    return desktop::fail(ErrorKind::network,
                         std::string("libcurl refused a request option: ") + curl_easy_strerror(setup));

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    return std::move(transfer.response);
  }
  if (is_redirect_failure(code, transfer)) return std::unexpected(http_error(HttpFault::redirect, url));
  if (transfer.answer_started) {
    transfer.response.body_error = http_error(HttpFault::body, url);
    return std::move(transfer.response);
  }
  return std::unexpected(http_error(HttpFault::send, url));
}

}  // namespace updater
