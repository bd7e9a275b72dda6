#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

// All the bytes of the file at `path`; none when it cannot be opened or read to its end.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace desktop
