#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "desktop/temp_folder.h"

namespace testing_support {

// A fresh folder for a test in the temporary directory, by its real path (TMPDIR may lead through
// a link), gone with its owner. Throws when it cannot be made, which fails the test that asked.
inline desktop::TempFolder make_temp_folder(std::string_view prefix) {
  auto folder = desktop::TempFolder::create(std::filesystem::canonical(std::filesystem::temp_directory_path()), prefix);
  if (!folder) throw std::runtime_error(folder.error().text);
  return std::move(*folder);
}

}  // namespace testing_support
