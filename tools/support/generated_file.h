#pragma once

#include <filesystem>
#include <string>

#include "desktop/error.h"

namespace tools {

// Puts a generator's output in place. A file that already holds `text` is left untouched, so that
// a rerun does not rebuild what depends on it; otherwise the text goes to a temporary file beside
// it that is renamed over it, so that a failed run never leaves half a source file behind.
[[nodiscard]] desktop::Result<void> write_generated_file(const std::filesystem::path& path,
                                                         const std::string& text);

}  // namespace tools
