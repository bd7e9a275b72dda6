// Build-time generator: reads the application's configuration file once, with the build
// settings' overrides, decodes the default window icon and lists the front-end directory, and
// writes the constant tables from which the AppContext is made at start.
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/error.h"
#include "support/cxx_literal.h"
#include "support/generated_file.h"
#include "support/text_file.h"
#include "support/tool_exit.h"

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;
using nlohmann::json;

namespace {

std::string cxx_string(std::string_view text) {
  return "std::string_view(" + tools::cxx_literal(text) + ", " + std::to_string(text.size()) + ")";
}

std::string bytes_array(const std::string& name, const std::string& bytes) {
  std::string out = "const std::uint8_t " + name + "[" +
                    std::to_string(std::max<size_t>(bytes.size(), 1)) + "] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out += "\n  ";
    out += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
  }
  if (bytes.empty()) out += "0";
  out += "\n};\n";
  return out;
}

struct Rgba {
  std::string pixels;
  unsigned width = 0, height = 0;
};

Result<Rgba> decode_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return fail("cannot read icon " + path.string() + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  Rgba out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
    return fail("cannot decode icon " + path.string() + ": " + image.message);
  return out;
}

// ---- reading the configuration ---------------------------------------------------------------

// An absent member reads as an empty object.
Result<json> section(const json& parent, const char* key, const std::string& name) {
  if (!parent.contains(key)) return json::object();
  if (!parent[key].is_object()) return fail("`" + name + "` must be an object");
  return parent[key];
}

Result<std::optional<std::string>> optional_text(const json& parent, const char* key) {
  if (!parent.contains(key) || parent[key].is_null()) return std::nullopt;
  if (!parent[key].is_string())
    return fail(std::string("`") + key + "` must be a string or null");
  return parent[key].get<std::string>();
}

Result<bool> flag(const json& parent, const char* key, bool fallback) {
  if (!parent.contains(key)) return fallback;
  if (!parent[key].is_boolean())
    return fail(std::string("`") + key + "` must be true or false");
  return parent[key].get<bool>();
}

// Anything but a list reads as an empty list. `name` is the table that the texts go into.
Result<std::vector<std::string>> text_list(const json& list, const std::string& name) {
  std::vector<std::string> items;
  if (list.is_array())
    for (const auto& item : list) {
      if (!item.is_string()) return fail("`" + name + "` must hold strings");
      items.push_back(item.get<std::string>());
    }
  return items;
}

bool present(const json& parent, const char* key) {
  return parent.contains(key) && !parent[key].is_null();
}

// What this framework does not build is refused here rather than silently dropped: a setting
// that nothing reads must not look as if it weakened or tightened the pages' security.
Result<void> refuse_unsupported(const json& app, const json& security, const json& asset_protocol,
                                const json& build) {
  const auto refuse = [](const std::string& text) { return fail(text); };
  if (!app.value("windows", json::array()).empty())
    return refuse("windows declared in the configuration are not supported");
  if (!app.value("trayIcon", json()).is_null()) return refuse("a tray icon is not supported");
  if (!security.value("headers", json()).is_null())
    return refuse("extra response headers are not supported");
  if (security.contains("pattern")) {
    const json& pattern = security["pattern"];
    if (!pattern.is_object() || (pattern.contains("use") && pattern["use"] != "plain"))
      return refuse("only the plain security pattern is supported");
  }
  if (security.contains("dangerousDisableAssetCspModification") &&
      !security["dangerousDisableAssetCspModification"].is_boolean())
    return refuse(
        "lists of directives for `dangerousDisableAssetCspModification` are not supported");
  if (present(security, "csp"))
    return refuse("a content security policy (`app.security.csp`) is not supported");
  if (present(security, "devCsp"))
    return refuse(
        "a content security policy for development (`app.security.devCsp`) is not supported");
  if (security.value("freezePrototype", json()) == true)
    return refuse("prototype freezing (`app.security.freezePrototype`) is not supported");
  if (asset_protocol.value("enable", json()) == true)
    return refuse("the asset protocol (`app.security.assetProtocol.enable`) is not supported");
  if (present(asset_protocol, "scope") && asset_protocol["scope"] != json::array())
    return refuse(
        "a scope for the asset protocol (`app.security.assetProtocol.scope`) is not supported");
  if (present(security, "capabilities") && security["capabilities"] != json::array())
    return refuse(
        "capabilities named in the configuration (`app.security.capabilities`) are not supported");
  if (present(build, "devUrl"))
    return refuse("a development address (`build.devUrl`) is not supported");
  return {};
}

// The settings that the tables carry, checked. Those refused above still have their places, as
// they have in the AppContext record, and always hold their defaults.
struct Settings {
  std::string product_name, version, identifier;
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false, dangerous_disable_asset_csp_modification = false,
       asset_protocol_enable = false;
  std::vector<std::string> asset_scope, capabilities;
  bool macos_private_api = false, with_global_api = false, enable_gtk_app_id = false;
  std::optional<std::string> frontend_dir, dev_url;
  bool embed_frontend = true, remove_unused_commands = false;
  std::vector<std::string> icons;
  bool bundle_active = true, create_updater_artifacts = false, use_local_tools_dir = false;
  std::string plugins_json;
};

// Stores a reader's value, or passes its error on.
template <class T, class U>
Result<void> take(Result<T> value, U& into) {
  if (!value) return std::unexpected(value.error());
  into = std::move(*value);
  return {};
}

Result<Settings> read_settings(const json& config) {
  for (const char* key : {"productName", "version", "identifier"})
    if (!config.contains(key) || !config[key].is_string())
      return fail(std::string("`") + key + "` must be a string");
  Settings s;
  s.product_name = config["productName"].get<std::string>();
  s.version = config["version"].get<std::string>();
  s.identifier = config["identifier"].get<std::string>();

  auto app = section(config, "app", "app");
  if (!app) return std::unexpected(app.error());
  auto security = section(*app, "security", "app.security");
  if (!security) return std::unexpected(security.error());
  auto asset_protocol = section(*security, "assetProtocol", "app.security.assetProtocol");
  if (!asset_protocol) return std::unexpected(asset_protocol.error());
  auto build = section(config, "build", "build");
  if (!build) return std::unexpected(build.error());
  auto bundle = section(config, "bundle", "bundle");
  if (!bundle) return std::unexpected(bundle.error());
  auto plugins = section(config, "plugins", "plugins");
  if (!plugins) return std::unexpected(plugins.error());
  if (auto ok = refuse_unsupported(*app, *security, *asset_protocol, *build); !ok)
    return std::unexpected(ok.error());

  const json icons = bundle->value("icon", json::array());
  if (!icons.is_array() || icons.empty() || !icons[0].is_string())
    return fail("`bundle.icon` must list the icons");

  // Every reader runs; the first error in this order is the one reported.
  for (const Result<void>& ok : {
           take(text_list(asset_protocol->value("scope", json::array()), "kAssetScope"),
                s.asset_scope),
           take(text_list(security->value("capabilities", json::array()), "kCapabilities"),
                s.capabilities),
           take(text_list(icons, "kIcons"), s.icons),
           take(optional_text(*security, "csp"), s.csp),
           take(optional_text(*security, "devCsp"), s.dev_csp),
           take(flag(*security, "freezePrototype", false), s.freeze_prototype),
           take(flag(*security, "dangerousDisableAssetCspModification", false),
                s.dangerous_disable_asset_csp_modification),
           take(flag(*asset_protocol, "enable", false), s.asset_protocol_enable),
           take(flag(*app, "macOSPrivateApi", false), s.macos_private_api),
           take(flag(*app, "withGlobalApi", false), s.with_global_api),
           take(flag(*app, "enableGTKAppId", false), s.enable_gtk_app_id),
           take(optional_text(*build, "frontendDist"), s.frontend_dir),
           take(optional_text(*build, "devUrl"), s.dev_url),
           take(flag(*build, "embedFrontend", true), s.embed_frontend),
           take(flag(*build, "removeUnusedCommands", false), s.remove_unused_commands),
           take(flag(*bundle, "active", true), s.bundle_active),
           take(flag(*bundle, "createUpdaterArtifacts", false), s.create_updater_artifacts),
           take(flag(*bundle, "useLocalToolsDir", false), s.use_local_tools_dir),
       })
    if (!ok) return std::unexpected(ok.error());
  s.plugins_json = plugins->dump();
  return s;
}

// ---- the embedded files ---------------------------------------------------------------------

struct Asset {
  std::string path;  // "/" and the path inside the front-end directory
  std::string bytes;
};

// Every file of the front-end directory but hidden ones, in path order.
Result<std::vector<Asset>> read_assets(const fs::path& config_dir, const Settings& settings) {
  std::vector<Asset> assets;
  if (!settings.embed_frontend || !settings.frontend_dir) return assets;
  const fs::path dir = (config_dir / *settings.frontend_dir).lexically_normal();
  if (!fs::is_directory(dir))
    return fail("front-end directory " + dir.string() + " does not exist");
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename().string().starts_with(".")) continue;
    files.emplace_back("/" + fs::relative(it->path(), dir).generic_string(), it->path());
  }
  if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end());
  for (auto& [path, file] : files) {
    auto bytes = tools::read_text_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    assets.push_back({std::move(path), std::move(*bytes)});
  }
  return assets;
}

const char* mime_type(const fs::path& path) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},
      {".ico", "image/x-icon"},      {".txt", "text/plain"}};
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// ---- the tables -----------------------------------------------------------------------------

std::string optional_text_row(const std::optional<std::string>& text) {
  return text ? "{true, " + cxx_string(*text) + "}" : "{false, {}}";
}

// Writes the array and returns how the table refers to it.
std::string text_array(std::ostream& out, const std::string& name,
                       const std::vector<std::string>& items) {
  out << "const std::string_view " << name << "[] = {";
  for (const auto& item : items) out << cxx_string(item) << ", ";
  if (items.empty()) out << "{}";
  out << "};\n";
  return items.empty() ? "{}" : "std::span<const std::string_view>(" + name + ")";
}

std::string context_source(const Settings& s, const Rgba& icon, const std::vector<Asset>& assets) {
  std::ostringstream out;
  out << std::boolalpha;
  out << "// Generated from the application's configuration file. Do not edit.\n"
         "#include \"context_tables.h\"\n\nnamespace shell {\nnamespace {\n\n";

  const std::string scope = text_array(out, "kAssetScope", s.asset_scope);
  const std::string capabilities = text_array(out, "kCapabilities", s.capabilities);
  const std::string icon_list = text_array(out, "kIcons", s.icons);
  out << bytes_array("kWindowIcon", icon.pixels);

  for (size_t i = 0; i < assets.size(); ++i)
    out << bytes_array("kAsset" + std::to_string(i), assets[i].bytes);
  out << "const desktop::EmbeddedAsset kAssets[] = {";
  for (size_t i = 0; i < assets.size(); ++i)
    out << "\n  {" << cxx_string(assets[i].path) << ", std::span<const std::uint8_t>(kAsset" << i
        << ", " << assets[i].bytes.size() << "), " << cxx_string(mime_type(assets[i].path)) << "},";
  if (assets.empty()) out << "{}";
  out << "\n};\n\n}  // namespace\n\n";

  out << "const ContextTables kContextTables = {\n"
      << "  " << cxx_string(s.product_name) << ",\n"
      << "  " << cxx_string(s.version) << ",\n"
      << "  " << cxx_string(s.identifier) << ",\n"
      << "  " << optional_text_row(s.csp) << ",\n"
      << "  " << optional_text_row(s.dev_csp) << ",\n"
      << "  " << s.freeze_prototype << ",\n"
      << "  " << s.dangerous_disable_asset_csp_modification << ",\n"
      << "  " << s.asset_protocol_enable << ",\n"
      << "  " << scope << ",\n"
      << "  " << capabilities << ",\n"
      << "  " << s.macos_private_api << ",\n"
      << "  " << s.with_global_api << ",\n"
      << "  " << s.enable_gtk_app_id << ",\n"
      << "  " << optional_text_row(s.frontend_dir) << ",\n"
      << "  " << optional_text_row(s.dev_url) << ",\n"
      << "  " << s.embed_frontend << ",\n"
      << "  " << s.remove_unused_commands << ",\n"
      << "  " << icon_list << ",\n"
      << "  " << s.bundle_active << ",\n"
      << "  " << s.create_updater_artifacts << ",\n"
      << "  " << s.use_local_tools_dir << ",\n"
      << "  " << cxx_string(s.plugins_json) << ",\n"
      << "  std::span<const std::uint8_t>(kWindowIcon, " << icon.pixels.size() << "),\n"
      << "  " << icon.width << ", " << icon.height << ",\n"
      << "  "
      << (assets.empty() ? "std::span<const desktop::EmbeddedAsset>()"
                         : "std::span<const desktop::EmbeddedAsset>(kAssets)")
      << ",\n"
      << "};\n\n}  // namespace shell\n";
  return out.str();
}

// ---- the run --------------------------------------------------------------------------------

Result<json> read_config(const fs::path& path) {
  auto text = tools::read_text_file(path);
  if (!text) return std::unexpected(text.error());
  try {
    json config = json::parse(*text);
    if (!config.is_object()) return fail(path.string() + ": not a JSON object");
    return config;
  } catch (const json::exception& e) {
    return fail(path.string() + ": " + e.what());
  }
}

Result<void> set_update_setting(json& config, const char* key, json value) {
  json& plugins = config["plugins"];
  if (!plugins.is_null() && !plugins.is_object())
    return fail("`plugins` must be an object");
  json& updater = plugins["updater"];
  if (!updater.is_null() && !updater.is_object())
    return fail("`plugins.updater` must be an object");
  updater[key] = std::move(value);
  return {};
}

Result<void> run(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--config", "--out"})
    if (!args.contains(required))
      return fail(std::string("missing ") + required);

  const fs::path config_path = args["--config"];
  const fs::path config_dir = config_path.parent_path();
  auto config = read_config(config_path);
  if (!config) return std::unexpected(config.error());

  // Build settings override the file.
  if (!args["--identifier"].empty()) (*config)["identifier"] = args["--identifier"];
  if (!args["--endpoint"].empty()) {
    if (auto ok = set_update_setting(*config, "endpoints", json::array({args["--endpoint"]})); !ok)
      return ok;
  }
  if (!args["--pubkey"].empty()) {
    if (auto ok = set_update_setting(*config, "pubkey", args["--pubkey"]); !ok) return ok;
  }

  auto settings = read_settings(*config);
  if (!settings) return std::unexpected(settings.error());
  auto icon = decode_png(config_dir / settings->icons.front());
  if (!icon) return std::unexpected(icon.error());
  auto assets = read_assets(config_dir, *settings);
  if (!assets) return std::unexpected(assets.error());
  return tools::write_generated_file(args["--out"], context_source(*settings, *icon, *assets));
}

}  // namespace

int main(int argc, char** argv) { return tools::exit_status("generate_context", run(argc, argv)); }
