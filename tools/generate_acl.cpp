// Build-time generator: reads the permission catalogue (one JSON file per manifest) and the
// application's capability, resolves the capability into the allowed-command table and writes
// both as constant C++ tables (desktop/access_tables.h) from which the access authority is made
// at start. Nothing of this is read while the program runs.
//
// A manifest file:
//   {"name": "core:window", "commands": ["title", ...],
//    "permissions": {"allow-ask": {"allow": ["message"]}, ...},   (optional, beyond the pairs)
//    "default": ["allow-title", "core:app:default", ...]}
// Each command gives "allow-<command>" and "deny-<command>" ("_" written as "-").
//
// A capability file:
//   {"identifier": "...", "description": "...", "windows": ["main"], "webviews": [],
//    "local": true, "remote": {"urls": ["https://*.example.com/*"]},
//    "platforms": ["linux", "macOS"], "permissions": ["core:default"]}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"

namespace fs = std::filesystem;
using desktop::ErrorKind;
using desktop::fail;
using desktop::Result;
using nlohmann::json;

namespace {

struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Manifest {
  std::string name;
  fs::path file;
  std::set<std::string> commands;
  std::vector<std::string> default_members;
  std::map<std::string, Permission> permissions;
};

using Catalogue = std::map<std::string, Manifest>;

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::optional<std::vector<std::string>> platforms;
  std::vector<std::string> permissions;
};

// The allowed and denied command keys of one capability.
struct Grants {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(ErrorKind::io, "cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<json> read_json(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return std::unexpected(text.error());
  json value = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(ErrorKind::parse, path.string() + ": not valid JSON");
  if (!value.is_object()) return fail(ErrorKind::parse, path.string() + ": not a JSON object");
  return value;
}

Result<void> only_keys(const json& object, std::initializer_list<std::string_view> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end())
      return fail(ErrorKind::parse, where + ": unknown key \"" + key + "\"");
  }
  return {};
}

Result<std::string> string_member(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return fail(ErrorKind::parse, where + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

// An absent member reads as an empty list.
Result<std::vector<std::string>> string_list(const json& object, const char* key,
                                             const std::string& where) {
  std::vector<std::string> out;
  const auto it = object.find(key);
  if (it == object.end()) return out;
  if (!it->is_array()) return fail(ErrorKind::parse, where + ": \"" + key + "\" must be a list");
  for (const auto& item : *it) {
    if (!item.is_string())
      return fail(ErrorKind::parse, where + ": \"" + key + "\" must hold only strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

Result<void> add_permission(Manifest& manifest, const std::string& id, Permission permission) {
  for (const auto* list : {&permission.allow, &permission.deny}) {
    for (const auto& command : *list) {
      if (!manifest.commands.contains(command))
        return fail(ErrorKind::parse, manifest.file.string() + ": permission \"" + id +
                                          "\" names the unknown command \"" + command + "\"");
    }
  }
  if (!manifest.permissions.emplace(id, std::move(permission)).second)
    return fail(ErrorKind::parse,
                manifest.file.string() + ": permission \"" + id + "\" is defined twice");
  return {};
}

Result<Manifest> read_manifest(const fs::path& file) {
  auto doc = read_json(file);
  if (!doc) return std::unexpected(doc.error());
  const std::string where = file.string();
  if (auto ok = only_keys(*doc, {"name", "commands", "permissions", "default"}, where); !ok)
    return std::unexpected(ok.error());

  Manifest manifest;
  manifest.file = file;
  auto name = string_member(*doc, "name", where);
  if (!name) return std::unexpected(name.error());
  if (name->empty()) return fail(ErrorKind::parse, where + ": \"name\" is empty");
  manifest.name = *name;

  auto commands = string_list(*doc, "commands", where);
  if (!commands) return std::unexpected(commands.error());
  for (const auto& command : *commands) {
    if (command.empty() || command.find('|') != std::string::npos)
      return fail(ErrorKind::parse, where + ": bad command name \"" + command + "\"");
    if (!manifest.commands.insert(command).second)
      return fail(ErrorKind::parse, where + ": command \"" + command + "\" is listed twice");
  }
  for (const auto& command : manifest.commands) {
    if (auto ok = add_permission(manifest, "allow-" + dashed(command), {{command}, {}}); !ok)
      return std::unexpected(ok.error());
    if (auto ok = add_permission(manifest, "deny-" + dashed(command), {{}, {command}}); !ok)
      return std::unexpected(ok.error());
  }

  if (const auto extra = doc->find("permissions"); extra != doc->end()) {
    if (!extra->is_object())
      return fail(ErrorKind::parse, where + ": \"permissions\" must be an object");
    for (const auto& [id, body] : extra->items()) {
      const std::string at = where + ": permission \"" + id + "\"";
      if (id.empty() || id == "default" || id.find(':') != std::string::npos)
        return fail(ErrorKind::parse, at + ": bad identifier");
      if (!body.is_object()) return fail(ErrorKind::parse, at + ": must be an object");
      if (auto ok = only_keys(body, {"allow", "deny"}, at); !ok) return std::unexpected(ok.error());
      auto allow = string_list(body, "allow", at);
      if (!allow) return std::unexpected(allow.error());
      auto deny = string_list(body, "deny", at);
      if (!deny) return std::unexpected(deny.error());
      if (auto ok = add_permission(manifest, id, {*allow, *deny}); !ok)
        return std::unexpected(ok.error());
    }
  }

  auto members = string_list(*doc, "default", where);
  if (!members) return std::unexpected(members.error());
  manifest.default_members = *members;
  return manifest;
}

Result<Catalogue> read_catalogue(const std::vector<fs::path>& dirs) {
  Catalogue catalogue;
  for (const auto& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".json") files.push_back(it->path());
    }
    if (ec) return fail(ErrorKind::io, "cannot list " + dir.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto manifest = read_manifest(file);
      if (!manifest) return std::unexpected(manifest.error());
      const std::string name = manifest->name;
      if (catalogue.contains(name))
        return fail(ErrorKind::parse, file.string() + ": manifest \"" + name +
                                          "\" is also defined in " +
                                          catalogue.at(name).file.string());
      catalogue.emplace(name, std::move(*manifest));
    }
  }
  return catalogue;
}

Result<Capability> read_capability(const fs::path& file) {
  auto doc = read_json(file);
  if (!doc) return std::unexpected(doc.error());
  const std::string where = file.string();
  if (auto ok = only_keys(*doc,
                          {"identifier", "description", "windows", "webviews", "local", "remote",
                           "platforms", "permissions"},
                          where);
      !ok)
    return std::unexpected(ok.error());

  Capability capability;
  auto identifier = string_member(*doc, "identifier", where);
  if (!identifier) return std::unexpected(identifier.error());
  capability.identifier = *identifier;
  if (doc->contains("description") && !(*doc)["description"].is_string())
    return fail(ErrorKind::parse, where + ": \"description\" must be a string");

  auto windows = string_list(*doc, "windows", where);
  if (!windows) return std::unexpected(windows.error());
  capability.windows = *windows;
  auto webviews = string_list(*doc, "webviews", where);
  if (!webviews) return std::unexpected(webviews.error());
  capability.webviews = *webviews;

  if (const auto local = doc->find("local"); local != doc->end()) {
    if (!local->is_boolean())
      return fail(ErrorKind::parse, where + ": \"local\" must be true or false");
    capability.local = local->get<bool>();
  }
  if (const auto remote = doc->find("remote"); remote != doc->end()) {
    const std::string at = where + ": \"remote\"";
    if (!remote->is_object()) return fail(ErrorKind::parse, at + " must be an object");
    if (auto ok = only_keys(*remote, {"urls"}, at); !ok) return std::unexpected(ok.error());
    auto urls = string_list(*remote, "urls", at);
    if (!urls) return std::unexpected(urls.error());
    capability.remote_urls = *urls;
  }
  if (doc->contains("platforms")) {
    auto platforms = string_list(*doc, "platforms", where);
    if (!platforms) return std::unexpected(platforms.error());
    capability.platforms = *platforms;
  }
  if (!doc->contains("permissions"))
    return fail(ErrorKind::parse, where + ": \"permissions\" is missing");
  auto permissions = string_list(*doc, "permissions", where);
  if (!permissions) return std::unexpected(permissions.error());
  capability.permissions = *permissions;
  return capability;
}

// A reference "<manifest>:<identifier>" splits at its last ":" (manifest names hold ":" too); a
// bare identifier inside a manifest's default set means that manifest.
struct Reference {
  std::string manifest;
  std::string identifier;
};

Reference split_reference(const std::string& text, const std::string& home) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return {home, text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

class Resolver {
 public:
  explicit Resolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // Adds the commands of the permission or set that `text` names to `grants`.
  Result<void> resolve(const std::string& text, const std::string& home, const std::string& from,
                       Grants& grants) {
    const Reference ref = split_reference(text, home);
    const auto manifest = catalogue_.find(ref.manifest);
    if (manifest == catalogue_.end())
      return fail(ErrorKind::config, from + ": unknown permission \"" + text +
                                         "\" (no manifest \"" + ref.manifest + "\")");
    if (ref.identifier == "default") {
      const std::string set = ref.manifest + ":default";
      if (std::find(stack_.begin(), stack_.end(), set) != stack_.end())
        return fail(ErrorKind::config, from + ": permission set \"" + set + "\" includes itself");
      stack_.push_back(set);
      const std::string where =
          manifest->second.file.string() + ": default set of \"" + ref.manifest + "\"";
      for (const auto& member : manifest->second.default_members) {
        if (auto ok = resolve(member, ref.manifest, where, grants); !ok) return ok;
      }
      stack_.pop_back();
      return {};
    }
    const auto permission = manifest->second.permissions.find(ref.identifier);
    if (permission == manifest->second.permissions.end())
      return fail(ErrorKind::config, from + ": unknown permission \"" + text + "\"");
    const std::string group = group_of(ref.manifest);
    if (group.empty() && (!permission->second.allow.empty() || !permission->second.deny.empty()))
      return fail(ErrorKind::config, "manifest \"" + ref.manifest + "\" has no command group");
    for (const auto& command : permission->second.allow) grants.allowed.insert(key(group, command));
    for (const auto& command : permission->second.deny) grants.denied.insert(key(group, command));
    return {};
  }

  static std::string group_of(const std::string& manifest) {
    constexpr std::string_view core = "core:";
    if (manifest == "core") return {};
    return manifest.starts_with(core) ? manifest.substr(core.size()) : manifest;
  }
  static std::string key(const std::string& group, const std::string& command) {
    return "plugin:" + group + "|" + command;
  }

 private:
  const Catalogue& catalogue_;
  std::vector<std::string> stack_;
};

// Every member of every default set must name something, whether a capability uses it or not.
Result<void> check_default_sets(const Catalogue& catalogue) {
  for (const auto& [name, manifest] : catalogue) {
    Grants ignored;
    Resolver resolver(catalogue);
    if (auto ok = resolver.resolve(name + ":default", name, manifest.file.string(), ignored); !ok)
      return ok;
  }
  return {};
}

Result<Grants> resolve_capability(const Capability& capability, const Catalogue& catalogue,
                                  const std::string& platform, const std::string& where) {
  Grants grants;
  if (capability.platforms && std::find(capability.platforms->begin(), capability.platforms->end(),
                                        platform) == capability.platforms->end())
    return grants;
  Resolver resolver(catalogue);
  for (const auto& permission : capability.permissions) {
    if (permission.find(':') == std::string::npos)
      return fail(ErrorKind::config, where + ": unknown permission \"" + permission +
                                         "\" (the application declares no permissions of its own)");
    if (auto ok = resolver.resolve(permission, {}, where, grants); !ok)
      return std::unexpected(ok.error());
  }
  return grants;
}

// ---- output -------------------------------------------------------------------------------

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

class Writer {
 public:
  // A constant array of texts, or "{}" for none (C++ has no empty arrays).
  std::string texts(const std::string& name, const std::vector<std::string>& items) {
    if (items.empty()) return "{}";
    out_ << "constexpr std::string_view " << name << "[] = {";
    for (std::size_t i = 0; i < items.size(); ++i) out_ << (i ? ", " : "") << literal(items[i]);
    out_ << "};\n";
    return name;
  }
  std::ostringstream& out() { return out_; }

 private:
  std::ostringstream out_;
};

std::string generate(const Catalogue& catalogue, const Capability& capability, const Grants& grants,
                     const std::string& symbol) {
  Writer w;
  auto& out = w.out();
  out << "// Generated by generate_acl from the permission catalogue and the capability \""
      << capability.identifier << "\". Do not edit.\n"
      << "#include <string_view>\n\n#include \"desktop/access_tables.h\"\n\nnamespace {\n\n";

  std::size_t m = 0;
  std::vector<std::string> manifest_rows;
  for (const auto& [name, manifest] : catalogue) {
    const std::string prefix = "kManifest" + std::to_string(m++);
    std::vector<std::string> rows;
    std::size_t p = 0;
    for (const auto& [id, permission] : manifest.permissions) {
      const std::string pp = prefix + "Permission" + std::to_string(p++);
      const std::string allow = w.texts(pp + "Allow", permission.allow);
      const std::string deny = w.texts(pp + "Deny", permission.deny);
      rows.push_back("{" + literal(id) + ", " + allow + ", " + deny + "}");
    }
    std::string permissions = "{}";
    if (!rows.empty()) {
      permissions = prefix + "Permissions";
      out << "constexpr desktop::PermissionData " << permissions << "[] = {\n";
      for (const auto& row : rows) out << "    " << row << ",\n";
      out << "};\n";
    }
    const std::string members = w.texts(prefix + "Default", manifest.default_members);
    manifest_rows.push_back("{" + literal(name) + ", " + members + ", " + permissions + "}");
    out << "\n";
  }
  out << "constexpr desktop::ManifestData kManifests[] = {\n";
  for (const auto& row : manifest_rows) out << "    " << row << ",\n";
  out << "};\n\n";

  // The capability's grant, the same for each of its commands.
  const std::string windows = w.texts("kWindowPatterns", capability.windows);
  const std::string webviews = w.texts("kWebviewPatterns", capability.webviews);
  std::vector<std::string> grant_rows;
  if (capability.local)
    grant_rows.push_back("{desktop::ExecutionKind::local, {}, " + windows + ", " + webviews +
                         ", false, 0}");
  for (const auto& url : capability.remote_urls)
    grant_rows.push_back("{desktop::ExecutionKind::remote, " + literal(url) + ", " + windows +
                         ", " + webviews + ", false, 0}");
  const bool grants_anything = !grant_rows.empty();
  if (grants_anything) {
    out << "constexpr desktop::ResolvedCommandData kGrants[] = {\n";
    for (const auto& row : grant_rows) out << "    " << row << ",\n";
    out << "};\n\n";
  }

  auto table = [&](const std::string& name, const std::set<std::string>& keys) -> std::string {
    if (keys.empty() || !grants_anything) return "{}";
    out << "constexpr desktop::CommandData " << name << "[] = {\n";
    for (const auto& key : keys) out << "    {" << literal(key) << ", kGrants},\n";
    out << "};\n\n";
    return name;
  };
  const std::string allowed = table("kAllowed", grants.allowed);
  const std::string denied = table("kDenied", grants.denied);
  out << "}  // namespace\n\n";

  std::string name = symbol;
  std::string ns;
  if (const auto sep = symbol.rfind("::"); sep != std::string::npos) {
    ns = symbol.substr(0, sep);
    name = symbol.substr(sep + 2);
  }
  if (!ns.empty()) out << "namespace " << ns << " {\n\n";
  out << "extern const desktop::AccessTables " << name << ";\n"
      << "constinit const desktop::AccessTables " << name << "{kManifests, " << allowed << ", "
      << denied << ", {}, {}, false};\n";
  if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";
  return out.str();
}

Result<void> write_atomically(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return fail(ErrorKind::io, "cannot write " + temporary.string());
    file << text;
    if (!file.flush()) return fail(ErrorKind::io, "cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return fail(ErrorKind::io, "cannot write " + path.string() + ": " + ec.message());
  return {};
}

bool is_identifier(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool is_symbol(const std::string& symbol) {
  std::size_t start = 0;
  while (true) {
    const auto sep = symbol.find("::", start);
    if (!is_identifier(
            std::string_view(symbol).substr(start, sep == std::string::npos ? sep : sep - start)))
      return false;
    if (sep == std::string::npos) return true;
    start = sep + 2;
  }
}

struct Options {
  fs::path capability;
  std::vector<fs::path> catalogue_dirs;
  std::string platform;
  std::string symbol;
  fs::path output;
};

constexpr std::string_view kUsage =
    "usage: generate_acl --capability <file> --catalogue <dir>... --platform <linux|macOS> "
    "--symbol <name> --output <file.cpp>";

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return fail(ErrorKind::config, "missing value after " + std::string(flag));
    const std::string value = argv[++i];
    if (flag == "--capability")
      options.capability = value;
    else if (flag == "--catalogue")
      options.catalogue_dirs.emplace_back(value);
    else if (flag == "--platform")
      options.platform = value;
    else if (flag == "--symbol")
      options.symbol = value;
    else if (flag == "--output")
      options.output = value;
    else
      return fail(ErrorKind::config, "unknown option " + std::string(flag));
  }
  if (options.capability.empty() || options.catalogue_dirs.empty() || options.platform.empty() ||
      options.symbol.empty() || options.output.empty())
    return fail(ErrorKind::config, std::string(kUsage));
  if (!is_symbol(options.symbol))
    return fail(ErrorKind::config, "--symbol must be a C++ name: " + options.symbol);
  return options;
}

Result<void> run(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) return std::unexpected(options.error());
  auto catalogue = read_catalogue(options->catalogue_dirs);
  if (!catalogue) return std::unexpected(catalogue.error());
  if (auto ok = check_default_sets(*catalogue); !ok) return ok;
  auto capability = read_capability(options->capability);
  if (!capability) return std::unexpected(capability.error());
  auto grants =
      resolve_capability(*capability, *catalogue, options->platform, options->capability.string());
  if (!grants) return std::unexpected(grants.error());
  return write_atomically(options->output,
                          generate(*catalogue, *capability, *grants, options->symbol));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto ok = run(argc, argv); !ok) {
    std::cerr << "generate_acl: " << ok.error().text << "\n";
    return 1;
  }
  return 0;
}
