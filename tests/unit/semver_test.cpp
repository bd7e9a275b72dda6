// The one Semantic Versioning module: strict parsing, canonical text, precedence and the
// build-metadata tie-break that decides "newer" for the update check.
#include <gtest/gtest.h>

#include <string>

#include "desktop/semver.h"

namespace {

using desktop::semver::Version;

Version v(const char* text) {
  auto parsed = desktop::semver::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().text);
  return parsed ? *parsed : Version{};
}

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

TEST(Semver, ParsesFieldsAndWritesCanonicalText) {
  const Version rc = v("0.1.0-rc.10");
  EXPECT_EQ(rc.major, 0u);
  EXPECT_EQ(rc.minor, 1u);
  EXPECT_EQ(rc.patch, 0u);
  ASSERT_EQ(rc.pre.size(), 2u);
  EXPECT_EQ(rc.pre[0].value, (decltype(rc.pre[0].value){std::string("rc")}));
  EXPECT_EQ(rc.pre[1].value, (decltype(rc.pre[1].value){std::uint64_t{10}}));
  EXPECT_TRUE(rc.build.empty());

  for (const char* text : {"0.1.0-rc.10", "1.2.3", "1.2.3-alpha.1+build.007", "1.0.0+0.x-y",
                           "18446744073709551615.0.0", "1.0.0--a-.0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(desktop::semver::to_string(v(text)), text);
  }
}

TEST(Semver, CompareOrdersByPrecedenceThenBuildMetadata) {
  struct Row {
    const char* a;
    const char* b;
    int compare;     // sign of compare(a, b)
    int precedence;  // sign of precedence(a, b)
  };
  const Row rows[] = {
      {"0.1.0-rc.10", "0.1.0-rc.9", 1, 1},  // numeric identifiers compare as numbers
      {"0.1.0-rc.9", "0.1.0-rc.2", 1, 1},
      {"0.1.0-rc.10", "0.1.0", -1, -1},  // a release ranks above its pre-releases
      {"0.1.0-rc.11", "0.1.0-rc.10", 1, 1},
      {"0.1.0-rc.10+2", "0.1.0-rc.10", 1, 0},  // build metadata breaks the tie
      {"0.1.0-rc.10", "0.1.0-rc.10", 0, 0},
      {"1.0.0", "0.99.99", 1, 1},
      {"1.10.0", "1.9.0", 1, 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1, -1},  // more identifiers rank higher
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1, -1},  // numeric below alphanumeric
      {"1.0.0-beta", "1.0.0-alpha", 1, 1},
      {"1.0.0-Beta", "1.0.0-beta", -1, -1},  // ASCII order
      {"1.0.0+10", "1.0.0+9", 1, 0},           // digit-only build identifiers by value
      {"1.0.0+9", "1.0.0+a", -1, 0},           // and below the others
      {"1.0.0+b", "1.0.0+a", 1, 0},            // the others in byte order
      {"1.0.0+a.1", "1.0.0+a", 1, 0},          // more identifiers higher
      {"1.0.0+001", "1.0.0+2", -1, 0},         // leading zeros do not change the value
      {"1.0.0+01", "1.0.0+1", -1, 0},          // equal values: byte order, so only identical texts tie
      {"1.0.0+99999999999999999999999", "1.0.0+99999999999999999999998", 1, 0},
      {"1.0.0-rc.1+zzz", "1.0.0", -1, -1},     // build metadata never outweighs precedence
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    EXPECT_EQ(sign(desktop::semver::compare(v(row.a), v(row.b))), row.compare);
    EXPECT_EQ(sign(desktop::semver::compare(v(row.b), v(row.a))), -row.compare);
    EXPECT_EQ(sign(desktop::semver::precedence(v(row.a), v(row.b))), row.precedence);
  }
}

TEST(Semver, RefusesTextThatIsNotStrictSemver) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"", "empty string, expected a semantic version"},
      {"x.1.0", "unexpected character 'x' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1.0.0 ", "unexpected character ' ' while parsing patch version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0", "unexpected end of input while parsing minor version number"},
      {"1.0.", "unexpected end of input while parsing patch version number"},
      {"1..0", "unexpected character '.' while parsing minor version number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_' while parsing pre-release identifier"},
      {"1.0.0+a+b", "unexpected character '+' while parsing build metadata"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {"1.0.0\n", "unexpected byte 0x0a while parsing patch version number"},
      {"18446744073709551616.0.0", "value of major version number does not fit in 64 bits"},
      {"1.0.0-18446744073709551616", "value of pre-release identifier does not fit in 64 bits"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = desktop::semver::parse(row.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text, row.message);
  }
}

}  // namespace
