// The path group: path arithmetic on this system's rules, done on the text alone (nothing is
// looked up on disk), and the application's folders.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "command.h"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// Dot segments resolved and a trailing separator dropped; the empty path reads as ".".
fs::path normal(const fs::path& path) {
  // Works on the text alone: "a/./b/../c" becomes "a/c", and "a/b/.." becomes "a/", whose trailing
  // separator is dropped below.
  fs::path out = path.lexically_normal();
  if (out.empty()) return ".";
  // An empty filename means the text ends in a separator, so parent_path turns "/a/b/" into
  // "/a/b". The root also has an empty filename but no relative part, and the second test keeps it
  // as "/".
  if (out.filename().empty() && out.has_relative_path()) out = out.parent_path();
  return out;
}

Result<fs::path> path_arg(const nlohmann::json& args) {
  auto path = string_arg(args, "path");
  if (!path) return std::unexpected(path.error());
  return fs::path(*path);
}

// One item that is not text fails the whole list. An empty list is accepted: join then answers "."
// and resolve answers the current directory.
Result<std::vector<fs::path>> paths_arg(const nlohmann::json& args) {
  const auto found = args.find("paths");
  if (found == args.end() || !found->is_array()) return fail("argument `paths` must be a list of strings");
  std::vector<fs::path> paths;
  for (const auto& item : *found) {
    if (!item.is_string()) return fail("argument `paths` must be a list of strings");
    paths.emplace_back(item.get<std::string>());
  }
  return paths;
}

// A later absolute part starts the path afresh.
fs::path joined(const std::vector<fs::path>& parts, fs::path start) {
  // An empty part only adds a trailing separator, which normal removes again, so "a", "" and "b"
  // give "a/b".
  for (const auto& part : parts) start /= part;
  return normal(start);
}

// The path's last part, trailing separators ignored.
fs::path last_part(const fs::path& path) { return normal(path).filename(); }

Result<nlohmann::json> basename(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto path = path_arg(args);
  if (!path) return std::unexpected(path.error());
  auto ext = optional_string_arg(args, "ext");
  if (!ext) return std::unexpected(ext.error());
  std::string name = last_part(*path).string();
  // The root has no last part, and "." or ".." names a place rather than a file. The test runs on
  // the normalised path, so "a/.." fails as well, being "." by then.
  if (name.empty() || name == "." || name == "..") return fail("path has no file name: " + path->string());
  // The ending is compared as plain text, dot included: "a.txt" with ".txt" gives "a", but with
  // "txt" it gives "a.". The strict size test keeps a name that is nothing but the ending, so
  // ".txt" with ".txt" stays whole.
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
    name.resize(name.size() - (*ext)->size());
  return name;
}

Result<nlohmann::json> dirname(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto path = path_arg(args);
  if (!path) return std::unexpected(path.error());
  const fs::path cleaned = normal(*path);
  // The root is refused first because its parent_path is itself. A single relative name such as
  // "a" has an empty parent and is refused too, while "/a" gives "/" and "/a/b/" gives "/a".
  if (!cleaned.has_relative_path() || !cleaned.has_parent_path())
    return fail("path has no parent directory: " + path->string());
  return cleaned.parent_path().string();
}

Result<nlohmann::json> extname(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto path = path_arg(args);
  if (!path) return std::unexpected(path.error());
  const std::string extension = last_part(*path).extension().string();
  // The extension still carries its dot here, so a size of one is a name ending in a dot, such as
  // "a.". A leading dot does not start an extension: ".profile" fails, while "a.tar.gz" gives
  // "gz".
  if (extension.size() <= 1) return fail("path has no extension: " + path->string());
  return extension.substr(1);
}

// Asks about the path as it was given, with no normalising first.
Result<nlohmann::json> is_absolute(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto path = path_arg(args);
  if (!path) return std::unexpected(path.error());
  return path->is_absolute();
}

// Starting from an empty path keeps relative parts relative: "a" and "../b" give "b".
Result<nlohmann::json> join(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto paths = paths_arg(args);
  if (!paths) return std::unexpected(paths.error());
  return joined(*paths, {}).string();
}

Result<nlohmann::json> normalize(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto path = path_arg(args);
  if (!path) return std::unexpected(path.error());
  return normal(*path).string();
}

// Like join, but starting from the process's current directory: from "/work", the parts "a" and
// "../b" give "/work/b". An absolute part discards that start.
Result<nlohmann::json> resolve(CommandEnv&, const Caller&, const nlohmann::json& args) {
  auto paths = paths_arg(args);
  if (!paths) return std::unexpected(paths.error());
  std::error_code error;
  // The overload with an error code reports failure as a value, so it reaches the page as an error
  // instead of an exception.
  fs::path cwd = fs::current_path(error);
  if (error) return fail("cannot read the current directory: " + error.message());
  return joined(*paths, std::move(cwd)).string();
}

Result<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  // An empty value counts as unset. Otherwise it would become an empty path, which normal turns
  // into ".", the current directory.
  if (home == nullptr || *home == '\0') return fail("HOME is not set");
  return fs::path(home);
}

Result<fs::path> temp_dir() {
  std::error_code error;
  fs::path dir = fs::temp_directory_path(error);
  if (error) return fail("no temporary directory: " + error.message());
  return dir;
}

// The names are matched exactly, case included. A folder that cannot be determined comes back as
// that lookup's own error, apart from the error for an unknown name.
Result<fs::path> directory(const CommandEnv& env, std::string_view name) {
  if (name == "resource") return env.paths.resource_dir();
  if (name == "appData") return env.paths.app_data_dir();
  if (name == "appLog") return env.paths.app_log_dir();
  if (name == "home") return home_dir();
  if (name == "temp") return temp_dir();
  return fail("unknown directory: " + std::string(name) +
                  " (one of resource, appData, appLog, home, temp)");
}

// The folder, or a path taken from it.
Result<nlohmann::json> resolve_directory(CommandEnv& env, const Caller&, const nlohmann::json& args) {
  auto name = string_arg(args, "directory");
  if (!name) return std::unexpected(name.error());
  auto base = directory(env, *name);
  if (!base) return std::unexpected(base.error());
  auto inside = optional_string_arg(args, "path");
  if (!inside) return std::unexpected(inside.error());
  // The outer check is for a `path` of the wrong kind, this one for a `path` left out. Both ways
  // out normalise, so the folder alone and a path within it are written alike.
  if (!*inside) return normal(*base).string();
  return joined({fs::path(**inside)}, std::move(*base)).string();
}

}  // namespace

void add_path_commands(CommandMap& commands) {
  commands.emplace("plugin:path|basename", basename);
  commands.emplace("plugin:path|dirname", dirname);
  commands.emplace("plugin:path|extname", extname);
  commands.emplace("plugin:path|is_absolute", is_absolute);
  commands.emplace("plugin:path|join", join);
  commands.emplace("plugin:path|normalize", normalize);
  commands.emplace("plugin:path|resolve", resolve);
  commands.emplace("plugin:path|resolve_directory", resolve_directory);
}

}  // namespace desktop
