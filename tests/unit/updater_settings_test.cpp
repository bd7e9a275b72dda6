// The update settings as the plug-in reads them from its member of the plug-in configuration.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updater/settings.h"

namespace {

using nlohmann::json;
using updater::UpdaterSettings;

// Feeds JSON members to the settings reader and compares either the settings field by field or the
// exact error text. Accepted rows are built from one base object plus extra keys, and their
// expected values from copies of one plain settings value, so a row shows just what it changes.
// Refused rows give the whole member with the message that must come back. The text below is
// shared by the refused rows that have an endpoint which parses but is not https.
constexpr const char* https_message =
    "The configured updater endpoint must use a secure protocol like `https`.";

TEST(UpdaterSettings, ReadsBothKeyFormsAndSkipsUnknownKeys) {
  struct Row {
    const char* name;
    json member;
    UpdaterSettings expected;
  };
  const json base = {{"endpoints", {"https://releases.example/latest.json"}}, {"pubkey", "KEY"}};
  // Works on a copy of the base, and update replaces whole top-level values: an endpoints list in
  // the extra keys takes the place of the base's list and is not appended to it.
  const auto with = [&](json extra) {
    json member = base;
    member.update(extra);
    return member;
  };
  // The values are given by position: endpoints, key, Windows settings, then the flags. A member
  // added in between in UpdaterSettings shifts what follows, so this line has to change with it.
  const UpdaterSettings plain{{"https://releases.example/latest.json"}, "KEY", {}, false, false,
                              false, false, false};
  UpdaterSettings passive = plain;
  passive.windows.install_mode = "passive";
  UpdaterSettings all = plain;
  all.windows = {"quiet", {"/S", "/D=x"}};
  all.dangerous_accept_invalid_certs = true;
  all.dangerous_accept_invalid_hostnames = true;
  all.require_signed_version = true;
  all.allow_downgrades = true;
  UpdaterSettings insecure = plain;
  insecure.endpoints = {"http://127.0.0.1:9/latest.json"};
  insecure.dangerous_insecure_transport_protocol = true;

  // The two rows with every flag must give the same settings, whichever spelling is used. Null on
  // an optional key counts as absent and leaves the default. Unknown keys are skipped at the top
  // level and inside the Windows object alike.
  const Row rows[] = {
      {"required keys only", base, plain},
      {"camel case", with({{"windows", {{"installMode", "passive"}}}}), passive},
      {"hyphenated", with({{"windows", {{"install-mode", "passive"}}}}), passive},
      {"unknown keys", with({{"windows", {{"installMode", "passive"}, {"shiny", 1}}}, {"other", {1, 2}}}),
       passive},
      {"null optional keys", with({{"windows", nullptr}, {"allowDowngrades", nullptr}}), plain},
      {"every flag camel",
       with({{"windows", {{"installMode", "quiet"}, {"installerArgs", {"/S", "/D=x"}}}},
             {"dangerousAcceptInvalidCerts", true},
             {"dangerousAcceptInvalidHostnames", true},
             {"requireSignedVersion", true},
             {"allowDowngrades", true}}),
       all},
      {"every flag hyphenated",
       with({{"windows", {{"install-mode", "quiet"}, {"installer-args", {"/S", "/D=x"}}}},
             {"dangerous-accept-invalid-certs", true},
             {"dangerous-accept-invalid-hostnames", true},
             {"require-signed-version", true},
             {"allow-downgrades", true}}),
       all},
      {"insecure transport allowed",
       with({{"endpoints", {"http://127.0.0.1:9/latest.json"}},
             {"dangerous-insecure-transport-protocol", true}}),
       insecure},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto read = updater::read_updater_settings(row.member);
    ASSERT_TRUE(read) << read.error().text;
    // Fields are compared one by one, so a failure names the field; a new setting is checked here
    // only once it has its own line.
    EXPECT_EQ(read->endpoints, row.expected.endpoints);
    EXPECT_EQ(read->pubkey, row.expected.pubkey);
    EXPECT_EQ(read->windows.install_mode, row.expected.windows.install_mode);
    EXPECT_EQ(read->windows.installer_args, row.expected.windows.installer_args);
    EXPECT_EQ(read->dangerous_insecure_transport_protocol,
              row.expected.dangerous_insecure_transport_protocol);
    EXPECT_EQ(read->dangerous_accept_invalid_certs, row.expected.dangerous_accept_invalid_certs);
    EXPECT_EQ(read->dangerous_accept_invalid_hostnames,
              row.expected.dangerous_accept_invalid_hostnames);
    EXPECT_EQ(read->require_signed_version, row.expected.require_signed_version);
    EXPECT_EQ(read->allow_downgrades, row.expected.allow_downgrades);
  }
}

TEST(UpdaterSettings, RefusesWrongTypesMissingKeysAndInsecureEndpoints) {
  struct Row {
    json member;
    const char* message;
  };
  // Braces around a single string make a JSON array of one element, not a string; the row with the
  // bare string tests that other case.
  const json ok_endpoints = {"https://a.example/latest.json"};
  // Errors name a key by its camel-case form even when the member used hyphens: install-mode is
  // reported as windows.installMode. List positions count from zero, so the 5 after one good URL
  // is at endpoints[1]. Null on a required key counts as missing. Both spellings of one key
  // together are a duplicate, even with equal values. An address that does not parse gives the
  // parser's text and not the https message.
  const Row rows[] = {
      {nullptr, "invalid type: null, expected an object"},
      {{{"pubkey", "K"}}, "missing field `endpoints`"},
      {{{"endpoints", ok_endpoints}}, "missing field `pubkey`"},
      {{{"endpoints", "https://a.example/latest.json"}, {"pubkey", "K"}},
       "invalid type: string \"https://a.example/latest.json\", expected a list of URL strings at "
       "`endpoints`"},
      {{{"endpoints", {"https://a.example/", 5}}, {"pubkey", "K"}},
       "invalid type: integer `5`, expected a URL string at `endpoints[1]`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", 7}}, "invalid type: integer `7`, expected a string at `pubkey`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", nullptr}}, "missing field `pubkey`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", "K"}, {"windows", "passive"}},
       "invalid type: string \"passive\", expected an object at `windows`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", "K"}, {"windows", {{"install-mode", 1}}}},
       "invalid type: integer `1`, expected a string at `windows.installMode`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", "K"}, {"windows", {{"installerArgs", {true}}}}},
       "invalid type: boolean `true`, expected a string at `windows.installerArgs[0]`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", "K"}, {"allow-downgrades", "yes"}},
       "invalid type: string \"yes\", expected a boolean at `allowDowngrades`"},
      {{{"endpoints", ok_endpoints}, {"pubkey", "K"}, {"allowDowngrades", true}, {"allow-downgrades", true}},
       "duplicate field `allowDowngrades`"},
      {{{"endpoints", {"http://a.example/latest.json"}}, {"pubkey", "K"}}, https_message},
      {{{"endpoints", {"https://a.example/latest.json", "ftp://b.example/latest.json"}}, {"pubkey", "K"}},
       https_message},
      {{{"endpoints", {"http://a.example/"}}, {"pubkey", "K"}, {"dangerousInsecureTransportProtocol", false}},
       https_message},
      {{{"endpoints", {"releases/latest.json"}}, {"pubkey", "K"}},
       "invalid URL `releases/latest.json` at `endpoints[0]`: Bad scheme"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member.dump());
    auto read = updater::read_updater_settings(row.member);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, row.message);
  }
}

}  // namespace
