#pragma once

#include <filesystem>
#include <string>

#include "desktop/error.h"

namespace tools {

// The whole file as bytes; the error names the file.
[[nodiscard]] desktop::Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace tools
