// The release manifest as an endpoint returns it, the platform keys and the package choice, and
// the date-time rule of its "pub_date".
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "updater/json_document.h"
#include "updater/platform.h"
#include "updater/release_manifest.h"
#include "updater/rfc3339.h"

namespace {

using updater::PlatformDescription;
using updater::PlatformPackage;

// The fields are joined with hyphens to form lookup keys: this one gives "linux-x86_64-app" and
// then "linux-x86_64", without the installer kind.
const PlatformDescription linux_app{"linux", "x86_64", "app"};
const PlatformDescription macos_app{"darwin", "x86_64", "app"};

// Runs both steps, JSON parsing and manifest reading, and passes on the error of whichever fails,
// so a table row can expect a message without saying which step gives it.
desktop::Result<updater::ReleaseManifest> read(const std::string& text) {
  auto document = updater::parse_json_document(text);
  if (!document) return std::unexpected(document.error());
  return updater::read_release_manifest(*document);
}

// The order is part of the contract, because a package under the more specific key has to win over
// one under the plain key.
TEST(PlatformKeys, MostSpecificFirstForEachSystem) {
  EXPECT_EQ(updater::platform_keys(linux_app),
            (std::vector<std::string>{"linux-x86_64-app", "linux-x86_64"}));
  EXPECT_EQ(updater::platform_keys(macos_app),
            (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  // The expected values are written out rather than derived from the host, so a different
  // description makes this test fail.
  const PlatformDescription here = updater::current_platform_description();
  EXPECT_EQ(here.target, "linux");
  EXPECT_EQ(here.arch, "x86_64");
  EXPECT_EQ(here.installer_kind, "app");
}

// Takes each row through the whole path: parse, read, compare the version, build the platform's
// keys, then choose a package.
TEST(ReleaseManifest, AcceptedManifestsAndTheChosenPackage) {
  struct Row {
    const char* name;
    PlatformDescription platform;
    std::string json;
    // The version as printed after parsing, without any leading v: "v0.2.0" becomes "0.2.0", while
    // the pre-release and build parts of "vvv1.0.0-rc.1+7" stay.
    std::string version;
    PlatformPackage package;
  };
  // `a` is the expected package in every row; `b` sits where a wrong choice would pick it up.
  const PlatformPackage a{"https://dl.example/a.tar.gz", "SIGA"};
  const PlatformPackage b{"https://dl.example/b.tar.gz", "SIGB"};
  const std::string entry_a = R"({"url":"https://dl.example/a.tar.gz","signature":"SIGA"})";
  const std::string entry_b = R"({"url":"https://dl.example/b.tar.gz","signature":"SIGB"})";
  // In the installer-kind row, `b` comes first in the text under "linux-x86_64", yet `a` wins
  // because "linux-x86_64-app" is tried first. In the repeated-platform row both entries share one
  // key and the later one, `a`, replaces the earlier. Repeats of members the reader does not know,
  // "extra" and "size", do no harm, unlike repeats of known fields in the next test.
  const Row rows[] = {
      {"v prefix, plain key only", linux_app,
       R"({"version":"v0.2.0","platforms":{"linux-x86_64":)" + entry_a + "}}", "0.2.0", a},
      {"installer-kind key preferred", linux_app,
       R"({"version":"0.2.0","platforms":{"linux-x86_64":)" + entry_b + R"(,"linux-x86_64-app":)" +
           entry_a + "}}",
       "0.2.0", a},
      {"darwin keys", macos_app,
       R"({"version":"0.2.0","platforms":{"linux-x86_64-app":)" + entry_b + R"(,"darwin-x86_64":)" +
           entry_a + "}}",
       "0.2.0", a},
      {"one package for every platform", linux_app,
       R"({"version":"1.0.0","url":"https://dl.example/a.tar.gz","signature":"SIGA"})", "1.0.0", a},
      {"null platforms means the top-level pair", linux_app,
       R"({"version":"1.0.0","platforms":null,"url":"https://dl.example/a.tar.gz","signature":"SIGA"})",
       "1.0.0", a},
      {"name in place of version, many v", linux_app,
       R"({"name":"vvv1.0.0-rc.1+7","url":"https://dl.example/a.tar.gz","signature":"SIGA"})",
       "1.0.0-rc.1+7", a},
      {"optional and unknown keys", linux_app,
       R"({"version":"1.0.0","notes":null,"pub_date":"2020-06-22T19:25:57Z","extra":[1,{"x":2}],)"
       R"("extra":3,"platforms":{"linux-x86_64-app":{"url":"https://dl.example/a.tar.gz",)"
       R"("signature":"SIGA","size":12,"size":13},"windows-x86_64":{"url":"https://dl.example/w",)"
       R"("signature":"W"}}})",
       "1.0.0", a},
      {"a repeated platform name keeps one entry", linux_app,
       R"({"version":"1.0.0","platforms":{"linux-x86_64":)" + entry_b + R"(,"linux-x86_64":)" +
           entry_a + "}}",
       "1.0.0", a},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto manifest = read(row.json);
    // A failed ASSERT returns from the whole test, so later rows do not run; the trace set above
    // tells which row stopped it.
    ASSERT_TRUE(manifest) << manifest.error().text;
    EXPECT_EQ(desktop::semver::to_string(manifest->version), row.version);
    const auto keys = updater::platform_keys(row.platform);
    auto package = updater::find_package(*manifest, keys);
    ASSERT_TRUE(package) << package.error().text;
    EXPECT_EQ(*package, row.package);
  }
}

// Messages are compared in full, so their wording and the member path they give are fixed here.
// Refusal comes from reading alone, before any platform is chosen.
TEST(ReleaseManifest, RefusedManifestsNameTheFault) {
  struct Row {
    std::string json;
    std::string message;
  };
  // The top-level members without braces, to be spliced into a row. They make the manifest
  // otherwise complete, so the message can only come from what the row itself gets wrong.
  const std::string pair = R"("url":"https://dl.example/a.tar.gz","signature":"S")";
  // "name" is a second spelling of "version": both together, or either one twice, count as a
  // duplicate `version`, though a type error names the key actually used. Every platform entry is
  // checked, not just the one in use, as the "other-os" row shows. Without platforms a null
  // signature counts as unset, and a missing `url` is reported before a missing `signature`. A bad
  // "pub_date" is reported ahead of the absent `url`.
  const Row rows[] = {
      {R"({"url":"https://dl.example/a","signature":"S"})", "missing field `version`"},
      {R"({"version":"1.0.0","name":"1.0.0",)" + pair + "}", "duplicate field `version`"},
      {R"({"version":"1.0.0","version":"2.0.0",)" + pair + "}", "duplicate field `version`"},
      {R"({"name":"1.0.0","name":"2.0.0",)" + pair + "}", "duplicate field `version`"},
      {R"({"version":"1.0.0",)" + pair + R"(,"signature":"T"})", "duplicate field `signature`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a.example/","url":"https://b.example/","signature":"S"}}})",
       "duplicate field `url`"},
      {R"({"version":5,)" + pair + "}", "invalid type: integer `5`, expected a string at `version`"},
      {R"({"name":null,)" + pair + "}", "invalid type: null, expected a string at `name`"},
      {R"({"version":"1.0",)" + pair + "}", "unexpected end of input while parsing minor version number"},
      {R"({"version":"V1.0.0",)" + pair + "}", "unexpected character 'V' while parsing major version number"},
      {R"({"version":"1.0.0","notes":1,)" + pair + "}", "invalid type: integer `1`, expected a string at `notes`"},
      {R"({"version":"1.0.0","platforms":[]})", "invalid type: array, expected an object at `platforms`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://a.example/"}})",
       "invalid type: string \"https://a.example/\", expected an object with `url` and `signature` at "
       "`platforms.linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"S"}}})", "missing field `url`"},
      {R"({"version":"1.0.0","platforms":{"other-os":{"url":"https://a.example/"}}})",
       "missing field `signature`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a.example/","signature":0}}})",
       "invalid type: integer `0`, expected a string at `platforms.linux-x86_64.signature`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"a.tar.gz","signature":"S"}}})",
       "Bad scheme"},
      {R"({"version":"1.0.0","pub_date":"2020-06-22",)" + pair + "}",
       "invalid value for `pub_date`: expected 'T' and a time after the date at the end of the input"},
      {R"({"version":"1.0.0","pub_date":"2020-06-22"})",
       "invalid value for `pub_date`: expected 'T' and a time after the date at the end of the input"},
      {R"({"version":"1.0.0","pub_date":7})", "invalid type: integer `7`, expected a string at `pub_date`"},
      {R"({"version":"1.0.0"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","signature":"S"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://dl.example/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://dl.example/a","signature":null})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":17,"signature":"S"})", "invalid type: integer `17`, expected a string at `url`"},
      {R"([{"version":"1.0.0"}])", "invalid type: array, expected a release manifest object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    auto manifest = read(row.json);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().text, row.message);
  }
}

// Once "platforms" is an object, even an empty one, the top-level pair is no fallback. A null
// "platforms" counts as absent instead, as the accepted manifests show.
TEST(ReleaseManifest, PlatformsAloneDecideWhenPresent) {
  struct Row {
    PlatformDescription platform;
    std::string json;
    std::string message;
  };
  // The message lists the keys in the order they were tried, so it also pins the order that
  // platform_keys returns.
  const std::string linux_message =
      "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
      "response `platforms` object";
  const Row rows[] = {
      {linux_app,
       R"({"version":"1.0.0","url":"https://dl.example/a","signature":"S","platforms":{"darwin-x86_64":{"url":"https://dl.example/d","signature":"D"}}})",
       linux_message},
      {linux_app, R"({"version":"1.0.0","url":"https://dl.example/a","signature":"S","platforms":{}})",
       linux_message},
      {linux_app, R"({"version":"1.0.0","platforms":{"linux-aarch64":{"url":"https://dl.example/d","signature":"D"}}})",
       linux_message},
      {macos_app, R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://dl.example/d","signature":"D"}}})",
       "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the "
       "response `platforms` object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    auto manifest = read(row.json);
    // Reading has to succeed here: a manifest without this platform is still valid, even with no
    // top-level pair, and only the choice of a package fails.
    ASSERT_TRUE(manifest) << manifest.error().text;
    const auto keys = updater::platform_keys(row.platform);
    auto package = updater::find_package(*manifest, keys);
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().text, row.message);
  }
}

// A repeated key is not a parse error: the document is still produced and each repeat is noted
// beside it, which leaves it to the manifest reader to decide which repeats matter.
TEST(JsonDocument, RecordsRepeatedKeysWithTheirObjectPathAndRefusesNonJson) {
  // Each occurrence after the first counts, so the three "g" keys directly in "f" give two
  // repeats. The "g" inside "h" is not one of them, because it belongs to another object.
  auto document = updater::parse_json_document(
      R"({"a":1,"a":2,"b":{"c":[{"d":1,"d":2}],"c":0},"e":{"f":{"g":1,"g":1,"h":[{"g":1}],"g":2}}})");
  ASSERT_TRUE(document) << document.error().text;
  struct Repeat {
    // The views do not own their text, so whatever object_path points into has to stay alive until
    // the comparison below.
    std::vector<std::string_view> path;
    std::string key;
    bool operator==(const Repeat&) const = default;
  };
  std::vector<Repeat> repeats;
  for (const auto& duplicate : document->duplicates)
    repeats.push_back({document->object_path(duplicate), duplicate.key});
  // Repeats come in the order of the text. A path names the object that holds the repeated key,
  // not the key itself: it is empty at the top, and an array element appears as "[]" without its
  // index.
  const std::vector<Repeat> expected = {
      {{}, "a"}, {{"b", "c", "[]"}, "d"}, {{"b"}, "c"}, {{"e", "f"}, "g"}, {{"e", "f"}, "g"}};
  EXPECT_EQ(repeats, expected);
  // Each object on the way to a repeat is recorded once, however many repeats lie below it:
  // the top, b, c's array, its element, e, f.
  EXPECT_EQ(document->containers.size(), 6U);

  // In turn: text that is not JSON, empty input, an object left open, and a byte that is not valid
  // UTF-8 inside a string. Each has to come back as an error value, and only a fragment of its
  // message is checked.
  for (const char* text : {"<html><body>Hello</body></html>", "", "{\"a\":1", "{\"a\":\"\xff\"}"}) {
    SCOPED_TRACE(text);
    auto refused = updater::parse_json_document(text);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("parse error"), std::string::npos) << refused.error().text;
  }
}

TEST(Rfc3339, DateTimesAcceptedAndRefused) {
  // These mark the edges of what is accepted: lower-case "t" and "z", a nine-digit fraction,
  // offsets of either sign, 29 February in a leap year, second 60 and year 1.
  for (const char* text : {"2020-06-22T19:25:57Z", "2020-06-22t19:25:57.123456789+02:00",
                           "2024-02-29T00:00:00-05:30", "2016-12-31T23:59:60z", "0001-01-01T00:00:00Z"}) {
    SCOPED_TRACE(text);
    auto checked = updater::check_rfc3339_date_time(text);
    EXPECT_TRUE(checked) << checked.error().text;
  }
  struct Row {
    const char* text;
    const char* message;
  };
  // Positions count from 1: in "2020-06-22 19:25:57Z" the date fills 1 to 10, so the space is at
  // 11. Text that stops too early is reported at the end of the input instead. Values out of range
  // give only the name of the field: 2021 is not a leap year, so its 29 February fails on the day.
  const Row rows[] = {
      {"2020-06-22", "expected 'T' and a time after the date at the end of the input"},
      {"2020-06-22 19:25:57Z", "expected 'T' and a time after the date at position 11, found ' '"},
      {"2021-02-29T00:00:00Z", "day out of range"},
      {"2020-13-01T00:00:00Z", "month out of range"},
      {"2020-06-22T24:00:00Z", "hour out of range"},
      {"2020-06-22T19:25:57", "expected 'Z' or a UTC offset at the end of the input"},
      {"2020-06-22T19:25:57.Z", "expected a digit of the fraction of a second at position 21, found 'Z'"},
      {"2020-06-22T19:25:57+0200", "expected ':' in the UTC offset at position 23, found '0'"},
      {"2020-06-22T19:25:57Zjunk", "expected the end of the date-time at position 21, found 'j'"},
      {"20-06-22T19:25:57Z", "expected a four-digit year at position 3, found '-'"},
      // The offending character is quoted whole and as it is; the line that shows it escapes it.
      {"2020-06-22T19:25:57\u00e9", "expected 'Z' or a UTC offset at position 20, found '\u00e9'"},
      {"2020-06-22\nT19:25:57Z", "expected 'T' and a time after the date at position 11, found '\n'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto checked = updater::check_rfc3339_date_time(row.text);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text, row.message);
  }
}

}  // namespace
