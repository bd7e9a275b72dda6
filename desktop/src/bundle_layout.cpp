/*
 * Works out, from the path of a program, where its resources and its bundle lie, for both the
 * macOS bundle layout and a plain folder. The path functions work on the text of the path alone;
 * only the relaunch lookup reads the disk, for the bundle's Info.plist.
 */
#include "desktop/bundle_layout.h"

#include <cstdint>
#include <limits>
#include <string>

#include <plist/plist.h>

#include "desktop/c_handle.h"
#include "whole_file.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

using Plist = CHandle<plist_free>;

std::optional<std::string> bundle_executable_name(const fs::path& info_plist) {
  const auto bytes = read_whole_file(info_plist);
  // The parser takes a 32-bit length, so a larger file is turned away before the cast below could
  // cut its size short.
  if (!bytes || bytes->empty() || bytes->size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  plist_t raw = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &raw);
  // The root owns the whole tree. The entry and its text are borrowed from it, which is why the
  // name is copied into a string before returning.
  const Plist root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  const plist_t entry = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(entry, &length);
  if (text == nullptr) return std::nullopt;
  // Copying by length keeps an embedded NUL in the name, so the check below can find and reject
  // it.
  std::string name(text, static_cast<std::size_t>(length));
  // The program must sit in the MacOS folder itself.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

bool in_macos_bundle(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  return macos.filename() == "MacOS" && macos.parent_path().filename() == "Contents";
}

// "/Apps/X.app/Contents/MacOS/x" gives "/Apps/X.app/Contents/Resources", and "/opt/x/x" gives
// "/opt/x/resources".
std::optional<fs::path> bundle_resource_dir(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  if (in_macos_bundle(executable)) return folder.parent_path() / "Resources";
  return folder / "resources";
}

std::optional<fs::path> bundle_dir(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  if (folder.generic_string().find("Contents/MacOS") == std::string::npos) return folder;
  fs::path bundle = folder.parent_path().parent_path();
  // A relative "Contents/MacOS/x" has nothing above Contents, so there is no bundle folder to
  // name.
  if (bundle.empty()) return std::nullopt;
  return bundle;
}

// Inside a bundle the name is read afresh from Info.plist, so a bundle replaced on disk is started
// under the name it now declares. If that name cannot be read or is rejected, the given path is
// used.
fs::path relaunch_executable(const fs::path& current_executable) {
  if (!in_macos_bundle(current_executable)) return current_executable;
  const fs::path macos = current_executable.parent_path();
  if (auto name = bundle_executable_name(macos.parent_path() / "Info.plist")) return macos / *name;
  return current_executable;
}

}  // namespace desktop
