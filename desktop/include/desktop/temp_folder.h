#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/error.h"

namespace desktop {

// A folder of our own with a fresh random name, removed with everything in it when its owner
// ends, unless kept.
class TempFolder {
 public:
  // `<parent>/<prefix>` and six random characters, made by mkdtemp: mode 0700, and a name that
  // was free. The error's text is the name last tried and the system's reason.
  [[nodiscard]] static Result<TempFolder> create(const std::filesystem::path& parent,
                                                 std::string_view prefix);
  // "<parent>/<prefix>XXXXXX", the pattern that the names of create's folders follow.
  [[nodiscard]] static std::string name_pattern(const std::filesystem::path& parent,
                                                std::string_view prefix);

  // Owns no folder.
  TempFolder() = default;
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The folder stays where it is when its owner ends.
  void keep() { path_.clear(); }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  void remove() noexcept;

  std::filesystem::path path_;
};

}  // namespace desktop
