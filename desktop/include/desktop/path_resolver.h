/*
 * Holds one application's identifier and answers each folder query with a path or an error text.
 */
#pragma once

#include <filesystem>
#include <string>

#include "desktop/error.h"

namespace desktop {

// The folders of the running application.
class PathResolver {
 public:
  // Stores the text unchecked; even an empty identifier is accepted here.
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}
  [[nodiscard]] Result<std::filesystem::path> resource_dir() const;
  [[nodiscard]] Result<std::filesystem::path> app_data_dir() const;
  [[nodiscard]] Result<std::filesystem::path> app_log_dir() const;

 private:
  std::string identifier_;
};

}  // namespace desktop
