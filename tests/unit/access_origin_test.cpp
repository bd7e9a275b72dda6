/*
 * Checks how a page address is sorted into local or remote, which later decides what the page may
 * call. Each address is classified under one of two rule sets, an empty one and one with a
 * configured address and an extra scheme. The expected result is a whole Origin value, not just
 * its kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/origin.h"

namespace {

using desktop::classify_origin;
using desktop::LocalOrigin;
using desktop::OriginRules;
using desktop::RemoteOrigin;

TEST(ClassifyOrigin, LocalAndRemotePages) {
  const OriginRules none;
  const OriginRules configured{"http://localhost:5173/app/", {"media"}};
  struct Case {
    const char* url;
    // A reference, so the two rule sets above must outlive the table.
    const OriginRules& rules;
    bool local;
  };
  // Dot segments are resolved before the comparison: "/app/../secret" becomes "/secret" and falls
  // outside "/app/". The trailing slash counts, so "/app" and "/apple" are outside too.
  const Case cases[] = {
      // The shell's own page, served by the local web server, is remote.
      {"http://127.0.0.1:3080/?token=x", none, false},
      {"http://127.0.0.1:3080", none, false},
      {"kelvo://localhost/index.html", none, true},
      {"KELVO://localhost/", none, true},
      {"kelvo://localhost", none, true},
      // The application scheme is not special: its host is opaque, case and all.
      {"kelvo://LocalHost/", none, false},
      {"kelvo:/localhost/x", none, false},
      {"kelvo://localhost:99/x", none, false},
      {"kelvo://example.com/index.html", none, false},
      {"kelvo://localhost.example.com/", none, false},
      {"https://localhost/", none, false},
      {"http://localhost:5173/app/", none, false},
      {"http://localhost:5173/app/", configured, true},
      {"http://localhost:5173/app", configured, false},
      {"http://localhost:5173/app/page?x=1#y", configured, true},
      {"http://localhost:5173/apple", configured, false},
      {"http://localhost:5173/app/../secret", configured, false},
      {"http://localhost:5174/app/", configured, false},
      {"https://localhost:5173/app/", configured, false},
      {"http://127.0.0.1:5173/app/", configured, false},
      {"media://anything/at/all", configured, true},
      {"MEDIA:thing", configured, true},
      {"media://a b/", configured, false},
      {"media://anything/", none, false},
      {"not a url", none, false},
      {"", none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto origin = classify_origin(c.url, c.rules);
    if (c.local) {
      EXPECT_EQ(origin, desktop::Origin{LocalOrigin{}});
    } else {
      // A remote origin keeps the address exactly as given, even when it is empty or does not
      // parse.
      EXPECT_EQ(origin, desktop::Origin{RemoteOrigin{c.url}});
    }
  }
}

}  // namespace
