// The URL reader against Node's URL, the URL Standard's reader that the web view follows too, on
// one table of addresses (tests/fixtures/url_cases.json); and the error texts that the shell's
// messages quote.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/child_process.h"
#include "desktop/unique_fd.h"
#include "desktop/url.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What Node's URL reads in every address of the table, in the table's order.
json node_reading() {
  std::string output = (fs::temp_directory_path() / "url-reference-XXXXXX").string();
  const desktop::UniqueFd fd(mkstemp(output.data()));
  EXPECT_GE(fd.get(), 0);
  auto node = desktop::ChildProcess::spawn(
      {.program = KELVO_NODE, .args = {KELVO_URL_REFERENCE, KELVO_URL_CASES}, .env = {}, .stdout_fd = fd.get()});
  EXPECT_TRUE(node) << node.error().text;
  const auto status = node->wait();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string text = read_file(output);
  fs::remove(output);
  return json::parse(text);
}

// Control characters and non-ASCII text shown as escapes, so that a failing row can be told apart.
std::string shown(const std::string& text) { return json(text).dump(-1, ' ', true, json::error_handler_t::replace); }

json parts(const desktop::Url& url) {
  return {{"href", url.href},   {"scheme", url.scheme}, {"username", url.username},
          {"password", url.password}, {"host", url.host}, {"port", url.port},
          {"path", url.path},   {"query", url.query},   {"fragment", url.fragment}};
}

TEST(Url, ReadsEveryAddressOfTheTableAsNodesUrlDoes) {
  // Ordered, as Node reads the groups in the order of the file.
  const auto table = nlohmann::ordered_json::parse(read_file(KELVO_URL_CASES));
  const json reference = node_reading();
  std::size_t row = 0;
  for (const auto& [group, addresses] : table.items()) {
    for (const auto& address : addresses) {
      ASSERT_LT(row, reference.size());
      const std::string text = address.get<std::string>();
      SCOPED_TRACE(group + ": " + shown(text));
      const auto url = desktop::parse_url(text);
      const json& expected = reference[row++];
      if (expected.is_null()) {
        EXPECT_FALSE(url) << url->href;
      } else if (!url) {
        ADD_FAILURE() << url.error().text << ", where Node reads " << expected["href"];
      } else {
        EXPECT_EQ(parts(*url), expected);
      }
    }
  }
  EXPECT_EQ(row, reference.size());
}

// Node (ada 2.9) lets these hosts pass, and the web view's reader (ICU's UTS #46) does not: each
// has right-to-left text and breaks RFC 5893's bidi rule, which the Standard's domain to ASCII
// applies.
TEST(Url, HostsThatBreakTheBidiRuleDoNotParse) {
  for (const char* address : {"http://\xD9\xA1\xD9\xA2\xD9\xA3.com/",  // a label of Arabic-Indic digits only
                              "http://a\xD7\x90.com/",                 // left-to-right, then Hebrew
                              "http://1\xD7\x90/"}) {                  // a digit first
    SCOPED_TRACE(shown(address));
    const auto url = desktop::parse_url(address);
    EXPECT_FALSE(url) << url->href;
  }
}

// Hosts that the Standard reads and GLib's IDNA cannot read the same way are refused, never read
// as another host.
TEST(Url, HostsThatGlibCannotMapAreRefused) {
  const char* const addresses[] = {
      "http://\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7.com/",  // a joiner after a virama
      "http://\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xE2\x80\x8C\xD8\xA7\xDB\x8C.com/",  // a non-joiner in Persian
      "http://\xE1\x8E\xA0.com/",  // Cherokee
      "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9.com/",  // over 63
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(shown(address));
    const auto url = desktop::parse_url(address);
    ASSERT_FALSE(url) << url->href;
    EXPECT_EQ(url.error().text, "Bad hostname");
  }
}

// The Standard drops leading and trailing controls and spaces, and tabs and newlines anywhere,
// before it reads the address: a token that ends in a control gives the browser's address.
TEST(Url, AddressesOfTheMainWindow) {
  const std::pair<std::string, const char*> cases[] = {
      {"http://127.0.0.1:3080", "http://127.0.0.1:3080/"},
      {"http://127.0.0.1:3080/?token=abc", "http://127.0.0.1:3080/?token=abc"},
      {"http://127.0.0.1:3080/?token=a#b", "http://127.0.0.1:3080/?token=a#b"},
      {"http://127.0.0.1:3080/?token=\"<q>'", "http://127.0.0.1:3080/?token=%22%3Cq%3E%27"},
      {"http://127.0.0.1:3080/?token=caf\xC3\xA9", "http://127.0.0.1:3080/?token=caf%C3%A9"},
      {"http://127.0.0.1:3080/?token=a#f`g h", "http://127.0.0.1:3080/?token=a#f%60g%20h"},
      {"http://127.0.0.1:3080/?token=a\x01", "http://127.0.0.1:3080/?token=a"},
      {"http://127.0.0.1:3080/?token=a\x1F\x01 ", "http://127.0.0.1:3080/?token=a"},
      {"http://127.0.0.1:3080/?token=\x01" "a", "http://127.0.0.1:3080/?token=%01a"},
      {std::string("http://127.0.0.1:3080/?token=a\0", 30), "http://127.0.0.1:3080/?token=a"},
      {"http://127.0.0.1:3080/?token=a\tb\nc\rd", "http://127.0.0.1:3080/?token=abcd"},
      {"HTTP://127.0.0.1:80/", "http://127.0.0.1/"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(shown(in));
    auto url = desktop::parse_url(in);
    ASSERT_TRUE(url) << url.error().text;
    EXPECT_EQ(url->href, out);
  }
}

// The texts are the ones the update settings and the update check have always quoted.
TEST(Url, ErrorsNameWhatIsWrong) {
  const std::pair<std::string, const char*> cases[] = {
      {"not a url", "Bad scheme"},
      {"releases/latest.json", "Bad scheme"},
      {"", "Bad scheme"},
      {"http://", "No host part in the URL"},
      {"http://u@/", "No host part in the URL"},
      {"https://127.0.0.1:99999/latest.json", "Port number was not a decimal number between 0 and 65535"},
      {"kelvo://localhost:9x/", "Port number was not a decimal number between 0 and 65535"},
      {"http://a b/", "Bad hostname"},
      {"http://xn--zz/", "Bad hostname"},
      {"kelvo://a^b/", "Bad hostname"},
      {"http://[::1/", "Bad IPv6 address"},
      {"http://a\xFF/", "Malformed input to a URL function"},
      {"http://a/\xC3", "Malformed input to a URL function"},
  };
  for (const auto& [in, text] : cases) {
    SCOPED_TRACE(shown(in));
    auto url = desktop::parse_url(in);
    ASSERT_FALSE(url) << url->href;
    EXPECT_EQ(url.error().text, text);
  }
}

}  // namespace
