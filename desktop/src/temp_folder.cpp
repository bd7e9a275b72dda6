#include "desktop/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace desktop {

namespace fs = std::filesystem;

Result<TempFolder> TempFolder::create(const fs::path& parent, std::string_view prefix) {
  std::string name = name_pattern(parent, prefix);
  if (::mkdtemp(name.data()) == nullptr) {
    return fail(name + ": " + std::system_category().message(errno));
  }
  return TempFolder(fs::path(std::move(name)));
}

std::string TempFolder::name_pattern(const fs::path& parent, std::string_view prefix) {
  return (parent / prefix).string() + "XXXXXX";
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() noexcept {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
  if (!error) return;
  // A folder keeps the modes it was given (an unpacked bundle keeps its folders' modes), and a
  // read-only folder stops a user who is not root from removing what is in it: open every folder
  // to its owner (never through a link), then try once more.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

}  // namespace desktop
