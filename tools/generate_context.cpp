// Build-time generator: reads the application's configuration file once, with the build
// settings' overrides, decodes the default window icon and lists the front-end directory, and
// writes the constant tables from which the AppContext is made at start.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void die(const std::string& message) {
  std::cerr << "generate_context: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string cxx_string(std::string_view text) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += "\", " + std::to_string(text.size()) + ")";
  return out;
}

std::string bytes_array(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::string out = "const std::uint8_t " + name + "[" + std::to_string(std::max<size_t>(bytes.size(), 1)) + "] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out += "\n  ";
    out += std::to_string(bytes[i]) + ",";
  }
  if (bytes.empty()) out += "0";
  out += "\n};\n";
  return out;
}

struct Rgba {
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
};

Rgba decode_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) die("cannot read icon " + path.string() + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  Rgba out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) die("cannot decode icon " + path.string() + ": " + image.message);
  return out;
}

std::string optional_text(const json& parent, const char* key) {
  if (!parent.contains(key) || parent[key].is_null()) return "{false, {}}";
  if (!parent[key].is_string()) die(std::string("`") + key + "` must be a string or null");
  return "{true, " + cxx_string(parent[key].get<std::string>()) + "}";
}

bool flag(const json& parent, const char* key, bool fallback) {
  if (!parent.contains(key)) return fallback;
  if (!parent[key].is_boolean()) die(std::string("`") + key + "` must be true or false");
  return parent[key].get<bool>();
}

std::string text_list(std::ostream& out, const std::string& name, const json& list) {
  std::vector<std::string> items;
  if (list.is_array())
    for (const auto& item : list) {
      if (!item.is_string()) die("`" + name + "` must hold strings");
      items.push_back(item.get<std::string>());
    }
  out << "const std::string_view " << name << "[] = {";
  for (const auto& item : items) out << cxx_string(item) << ", ";
  if (items.empty()) out << "{}";
  out << "};\n";
  return items.empty() ? "{}" : "std::span<const std::string_view>(" + name + ")";
}

const char* mime_type(const fs::path& path) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".ico", "image/x-icon"}, {".txt", "text/plain"}};
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--config", "--out"})
    if (!args.contains(required)) die(std::string("missing ") + required);

  const fs::path config_path = args["--config"];
  const fs::path config_dir = config_path.parent_path();
  json config;
  try {
    config = json::parse(read_file(config_path));
  } catch (const json::exception& e) {
    die(config_path.string() + ": " + e.what());
  }

  // Build settings override the file.
  if (args.contains("--identifier") && !args["--identifier"].empty()) config["identifier"] = args["--identifier"];
  if (args.contains("--endpoint") && !args["--endpoint"].empty())
    config["plugins"]["updater"]["endpoints"] = json::array({args["--endpoint"]});
  if (args.contains("--pubkey") && !args["--pubkey"].empty()) config["plugins"]["updater"]["pubkey"] = args["--pubkey"];

  for (const char* key : {"productName", "version", "identifier"})
    if (!config.contains(key) || !config[key].is_string()) die(std::string("`") + key + "` must be a string");
  const json app = config.value("app", json::object());
  const json security = app.value("security", json::object());
  const json build = config.value("build", json::object());
  const json bundle = config.value("bundle", json::object());
  const json plugins = config.value("plugins", json::object());
  if (!plugins.is_object()) die("`plugins` must be an object");

  // What this framework does not build is refused here rather than silently dropped.
  if (!app.value("windows", json::array()).empty()) die("windows declared in the configuration are not supported");
  if (!app.value("trayIcon", json()).is_null()) die("a tray icon is not supported");
  if (!security.value("headers", json()).is_null()) die("extra response headers are not supported");
  if (security.contains("pattern") && security["pattern"].value("use", "plain") != "plain")
    die("only the plain security pattern is supported");
  if (security.contains("dangerousDisableAssetCspModification") &&
      !security["dangerousDisableAssetCspModification"].is_boolean())
    die("lists of directives for `dangerousDisableAssetCspModification` are not supported");

  const json icons = bundle.value("icon", json::array());
  if (!icons.is_array() || icons.empty() || !icons[0].is_string()) die("`bundle.icon` must list the icons");
  const Rgba icon = decode_png(config_dir / icons[0].get<std::string>());

  std::ostringstream out;
  out << std::boolalpha;
  out << "// Generated from the application's configuration file. Do not edit.\n"
         "#include \"context_tables.h\"\n\nnamespace shell {\nnamespace {\n\n";

  const std::string scope = text_list(out, "kAssetScope", security.value("assetProtocol", json::object()).value("scope", json::array()));
  const std::string capabilities = text_list(out, "kCapabilities", security.value("capabilities", json::array()));
  const std::string icon_list = text_list(out, "kIcons", icons);
  out << bytes_array("kWindowIcon", icon.pixels);

  // Embedded assets: every file of the front-end directory but hidden ones.
  std::vector<std::pair<std::string, fs::path>> assets;
  if (build.contains("frontendDist") && build["frontendDist"].is_string() && flag(build, "embedFrontend", true)) {
    const fs::path dir = (config_dir / build["frontendDist"].get<std::string>()).lexically_normal();
    if (!fs::is_directory(dir)) die("front-end directory " + dir.string() + " does not exist");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
      assets.emplace_back("/" + fs::relative(entry.path(), dir).generic_string(), entry.path());
    }
    std::sort(assets.begin(), assets.end());
  }
  for (size_t i = 0; i < assets.size(); ++i) {
    const std::string bytes = read_file(assets[i].second);
    out << bytes_array("kAsset" + std::to_string(i), std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  out << "const desktop::EmbeddedAsset kAssets[] = {";
  for (size_t i = 0; i < assets.size(); ++i)
    out << "\n  {" << cxx_string(assets[i].first) << ", std::span<const std::uint8_t>(kAsset" << i << ", "
        << fs::file_size(assets[i].second) << "), " << cxx_string(mime_type(assets[i].first)) << "},";
  if (assets.empty()) out << "{}";
  out << "\n};\n\n}  // namespace\n\n";

  const auto& asset_protocol = security.value("assetProtocol", json::object());
  out << "const ContextTables kContextTables = {\n"
      << "  " << cxx_string(config["productName"].get<std::string>()) << ",\n"
      << "  " << cxx_string(config["version"].get<std::string>()) << ",\n"
      << "  " << cxx_string(config["identifier"].get<std::string>()) << ",\n"
      << "  " << optional_text(security, "csp") << ",\n"
      << "  " << optional_text(security, "devCsp") << ",\n"
      << "  " << flag(security, "freezePrototype", false) << ",\n"
      << "  " << flag(security, "dangerousDisableAssetCspModification", false) << ",\n"
      << "  " << flag(asset_protocol, "enable", false) << ",\n"
      << "  " << scope << ",\n"
      << "  " << capabilities << ",\n"
      << "  " << flag(app, "macOSPrivateApi", false) << ",\n"
      << "  " << flag(app, "withGlobalApi", false) << ",\n"
      << "  " << flag(app, "enableGTKAppId", false) << ",\n"
      << "  " << optional_text(build, "frontendDist") << ",\n"
      << "  " << optional_text(build, "devUrl") << ",\n"
      << "  " << flag(build, "embedFrontend", true) << ",\n"
      << "  " << flag(build, "removeUnusedCommands", false) << ",\n"
      << "  " << icon_list << ",\n"
      << "  " << flag(bundle, "active", true) << ",\n"
      << "  " << flag(bundle, "createUpdaterArtifacts", false) << ",\n"
      << "  " << flag(bundle, "useLocalToolsDir", false) << ",\n"
      << "  " << cxx_string(plugins.dump()) << ",\n"
      << "  std::span<const std::uint8_t>(kWindowIcon, " << icon.pixels.size() << "),\n"
      << "  " << icon.width << ", " << icon.height << ",\n"
      << "  " << (assets.empty() ? "std::span<const desktop::EmbeddedAsset>()" : "std::span<const desktop::EmbeddedAsset>(kAssets)") << ",\n"
      << "};\n\n}  // namespace shell\n";

  const fs::path out_path = args["--out"];
  // Rewrite only on change, so that a reconfigure does not rebuild what depends on it.
  const std::string text = out.str();
  if (fs::exists(out_path) && read_file(out_path) == text) return 0;
  std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
  file << text;
  return file ? 0 : 1;
}
