#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "desktop/error.h"

namespace updater {

// Unpacks a gzip-compressed tar archive, read from memory, into the existing empty folder
// `destination`, dropping the first component of every path (the bundle's own folder), so an
// entry that is only that folder lands on `destination` itself. Files, folders and links keep
// their permission bits and modification times; ownership is not restored.
//
// Nothing may land or point outside `destination`: an entry with a ".." component or an absolute
// path, a hard link to outside, a symbolic link that resolves outside or loops, and device, FIFO
// and socket entries fail the whole unpacking, and so does any write, time or mode that the
// system refuses (a full disk, a quota). On failure `destination` may hold part of the archive.
[[nodiscard]] desktop::Result<void> unpack_update_archive(std::span<const std::uint8_t> package,
                                                          const std::filesystem::path& destination);

}  // namespace updater
