// The record that the AppContext constructor builds from the generated tables.
#include <gtest/gtest.h>

#include "app_context.h"

namespace {

// Builds a fresh context for each test and moves it out of the result. Construction can fail, and
// the body then does not run on an empty record.
class AppContextTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = shell::make_app_context(shell::embedded_assets());
    ASSERT_TRUE(made) << made.error().text;
    context_ = std::move(*made);
  }
  desktop::AppContext context_;
};

// The last two fields are optional and must stay unset, which is different from being set to an
// empty string.
TEST_F(AppContextTest, Identity) {
  const auto& c = context_.config;
  EXPECT_EQ(c.product_name, "Kelvo-Trellium");
  EXPECT_EQ(c.version, "0.1.0-rc.10");
  // The expected identifier comes from a macro, so it must be defined when this test is compiled.
  EXPECT_EQ(c.identifier, KELVO_TEST_IDENTIFIER);
  EXPECT_FALSE(c.schema);
  EXPECT_FALSE(c.main_binary_name);
}

TEST_F(AppContextTest, PackageInformation) {
  const auto& p = context_.package_info;
  EXPECT_EQ(p.name, "Kelvo-Trellium");
  EXPECT_EQ(p.name, context_.config.product_name);
  EXPECT_EQ(desktop::semver::to_string(p.version), "0.1.0-rc.10");
  // The pre-release part splits at its dot, so "rc.10" counts as two identifiers, "rc" and "10".
  EXPECT_EQ(p.version.pre.size(), 2u);
  EXPECT_TRUE(p.version.build.empty());
  // The list of authors is given but empty: the pointer is set while the length is zero.
  EXPECT_NE(p.authors.data(), nullptr);
  EXPECT_TRUE(p.authors.empty());
  EXPECT_EQ(p.description, "Kelvo Trellium desktop shell: bundles the qav web server and opens it in a native window");
  EXPECT_EQ(p.description.size(), 88u);
  EXPECT_EQ(p.package_name, "kelvo-trellium");
}

// Most of these values are absent or off. The global API is the exception, and the scripts checked
// further down belong to it.
TEST_F(AppContextTest, ApplicationSection) {
  const auto& a = context_.config.app;
  EXPECT_TRUE(a.windows.empty());
  EXPECT_FALSE(a.security.csp);
  EXPECT_FALSE(a.security.dev_csp);
  EXPECT_FALSE(a.security.freeze_prototype);
  EXPECT_FALSE(a.security.dangerous_disable_asset_csp_modification);
  EXPECT_FALSE(a.security.disabled_csp_modification_directives);
  EXPECT_FALSE(a.security.asset_protocol.enable);
  EXPECT_TRUE(a.security.asset_protocol.scope.empty());
  EXPECT_EQ(a.security.pattern, desktop::SecurityPattern::plain);
  // The configuration lists no capabilities of its own; the grants come from the access authority
  // that the context carries.
  EXPECT_TRUE(a.security.capabilities.empty());
  EXPECT_FALSE(a.security.headers);
  EXPECT_FALSE(a.tray_icon);
  EXPECT_FALSE(a.directory_override);
  EXPECT_FALSE(a.macos_private_api);
  EXPECT_TRUE(a.with_global_api);
  EXPECT_FALSE(a.enable_gtk_app_id);
}

// Besides a few set values this pins down what is left out, so that a setting added to the
// configuration is noticed here.
TEST_F(AppContextTest, BuildAndBundleSections) {
  const auto& b = context_.config.build;
  EXPECT_EQ(b.frontend_dir, "../ui");
  EXPECT_FALSE(b.dev_url);
  EXPECT_FALSE(b.runner);
  EXPECT_FALSE(b.before_dev_command);
  EXPECT_FALSE(b.before_build_command);
  EXPECT_FALSE(b.before_bundle_command);
  EXPECT_TRUE(b.features.empty());
  EXPECT_TRUE(b.embed_frontend);
  EXPECT_FALSE(b.remove_unused_commands);
  const auto& u = context_.config.bundle;
  // The order of the icons is part of the comparison.
  EXPECT_EQ(u.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                              "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(u.resources.empty());
  EXPECT_TRUE(u.external_bin.empty());
  EXPECT_TRUE(u.file_associations.empty());
  // True as soon as one of the eight is set, so a failure does not tell which one it was.
  EXPECT_FALSE(u.publisher || u.homepage || u.copyright || u.category || u.license || u.license_file ||
               u.short_description || u.long_description);
  EXPECT_TRUE(u.active);
  EXPECT_FALSE(u.create_updater_artifacts);
  EXPECT_FALSE(u.use_local_tools_dir);
}

// The two size checks make the test strict: another plugin section, or a fourth key beside the
// three below, fails it.
TEST_F(AppContextTest, PluginConfigurationHoldsOnlyTheUpdateSettings) {
  const auto& plugins = context_.config.plugins;
  ASSERT_TRUE(plugins.is_object());
  ASSERT_EQ(plugins.size(), 1u);
  const auto& updater = plugins.at("updater");
  EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({KELVO_TEST_ENDPOINT}));
  EXPECT_EQ(updater.at("pubkey"), KELVO_TEST_PUBKEY);
  // The inner pair makes nlohmann::json build an object with one key, not an array of two strings.
  EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));
  EXPECT_EQ(updater.size(), 3u);
}

TEST_F(AppContextTest, IconAssetsAndScripts) {
  ASSERT_TRUE(context_.default_window_icon);
  const auto& icon = *context_.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels of four bytes each give 4096. The ASSERT also keeps the loop below from passing
  // on an empty image.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Starts at the fourth byte and steps by four, so it reads only the alpha values: index 7 is the
  // alpha of pixel 1. The icon must be fully opaque, and the loop stops at the first pixel that is
  // not.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
  EXPECT_FALSE(context_.app_icon);
  ASSERT_NE(context_.assets, nullptr);
  // No HTML page may be among the embedded assets.
  for (const auto& asset : context_.assets->all()) EXPECT_FALSE(asset.path.ends_with(".html")) << asset.path;
  ASSERT_TRUE(context_.global_api_scripts);
  // The size is asserted before the indexed reads. The order is checked as well: the general
  // script first, then the dialog's and the updater's.
  ASSERT_EQ(context_.global_api_scripts->size(), 3u);
  EXPECT_NE((*context_.global_api_scripts)[0].find("__DESKTOP__"), std::string_view::npos);
  EXPECT_NE((*context_.global_api_scripts)[1].find("\"dialog\""), std::string_view::npos);
  EXPECT_NE((*context_.global_api_scripts)[2].find("\"updater\""), std::string_view::npos);
}

// A first build must not use up or change anything that a second one needs. Only fields that can
// differ through such state are sampled, not the whole record.
TEST(AppContext, BuildingAgainGivesAnEqualRecord) {
  auto a = shell::make_app_context(shell::embedded_assets());
  auto b = shell::make_app_context(shell::embedded_assets());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->config.plugins, b->config.plugins);
  EXPECT_EQ(a->package_info.version, b->package_info.version);
  EXPECT_EQ(a->config.bundle.icon, b->config.bundle.icon);
}

}  // namespace

namespace {

// The context must arrive with its authority already built from the generated tables, not with a
// default one that refuses everything; the counts tell the two apart.
TEST(AppContext, CarriesTheResolvedAccessAuthority) {
  auto context = shell::make_app_context(shell::embedded_assets());
  ASSERT_TRUE(context);
  const auto& access = context->access_authority;
  EXPECT_EQ(access.catalogue().size(), 12u);
  EXPECT_EQ(access.resolved().allowed.size(), 92u);
  EXPECT_TRUE(access.resolved().denied.empty());
  // A local page in "main" may make this same call, so the refusal shows that the origin check
  // also works through the context.
  const desktop::Origin remote = desktop::RemoteOrigin{"http://127.0.0.1:3080/?token=x"};
  auto refused = access.authorize("plugin:app|version", "main", "main", remote);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Command plugin:app|version not allowed by ACL");
}

}  // namespace
