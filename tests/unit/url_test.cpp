#include <gtest/gtest.h>

#include "desktop/url.h"

namespace {

TEST(Url, AddressesOfTheMainWindow) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:3080", "http://127.0.0.1:3080/"},
      {"http://127.0.0.1:3080/?token=abc", "http://127.0.0.1:3080/?token=abc"},
      {"http://127.0.0.1:3080/?token=a#b", "http://127.0.0.1:3080/?token=a#b"},
      {"http://127.0.0.1:3080/?token=a&x=%2F", "http://127.0.0.1:3080/?token=a&x=%2F"},
      {"http://127.0.0.1:3080/?token=\"<q>'", "http://127.0.0.1:3080/?token=%22%3Cq%3E%27"},
      {"http://127.0.0.1:3080/?token=caf\xC3\xA9", "http://127.0.0.1:3080/?token=caf%C3%A9"},
      {"http://127.0.0.1:3080/?token=a#f`g h", "http://127.0.0.1:3080/?token=a#f%60g%20h"},
      {"HTTP://127.0.0.1:80/", "http://127.0.0.1/"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    auto url = desktop::parse_url(in);
    ASSERT_TRUE(url) << url.error().text;
    EXPECT_EQ(url->href, out);
  }
}

TEST(Url, NotAUrl) {
  EXPECT_FALSE(desktop::parse_url("not a url"));
  EXPECT_FALSE(desktop::parse_url("http://"));
}

}  // namespace
