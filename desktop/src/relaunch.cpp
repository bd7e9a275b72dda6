#include "desktop/relaunch.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include <plist/plist.h>

#include "desktop/child_process.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> bundle_executable_name(const fs::path& info_plist) {
  const auto bytes = read_file(info_plist);
  if (!bytes || bytes->empty() || bytes->size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  plist_t raw = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &raw);
  const Plist root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  const plist_t entry = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(entry, &length);
  if (text == nullptr) return std::nullopt;
  std::string name(text, static_cast<std::size_t>(length));
  // The program must sit in the MacOS folder itself.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

fs::path relaunch_executable(const fs::path& current_executable) {
  const fs::path macos = current_executable.parent_path();
  const fs::path contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return current_executable;
  if (auto name = bundle_executable_name(contents / "Info.plist")) return macos / *name;
  return current_executable;
}

void relaunch(const fs::path& executable, const std::vector<std::string>& args) {
  // The new process starts with no signal blocked, whatever this one's event loop had blocked.
  ChildSpec spec;
  spec.program = executable;
  spec.args = args;
  spec.unblock_signals = true;
  (void)ChildProcess::spawn(spec);
}

std::vector<std::string> current_arguments() {
  std::vector<std::string> args;
  const auto bytes = read_file("/proc/self/cmdline");
  if (!bytes) return args;
  std::string_view rest = *bytes;
  bool program_name = true;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto arg = rest.substr(0, end);
    if (!program_name) args.emplace_back(arg);
    program_name = false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

}  // namespace desktop
