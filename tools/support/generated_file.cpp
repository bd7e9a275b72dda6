/*
 * Compares before writing, then fills a sibling file and renames it over the target, returning the
 * first failure.
 */
#include "support/generated_file.h"

#include <fstream>

#include "support/text_file.h"

namespace tools {

namespace fs = std::filesystem;
using desktop::fail;

desktop::Result<void> write_generated_file(const fs::path& path, const std::string& text) {
  // A missing or unreadable file counts as different, so its read error is dropped and the write
  // goes ahead.
  if (const auto current = read_text_file(path); current && *current == text) return {};
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return fail("cannot write " + temporary.string());
    file << text;
    // Flushing pushes buffered bytes out, so a full disk can show up here, before the rename
    // replaces the old file.
    if (!file.flush()) return fail("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return fail("cannot write " + path.string() + ": " + ec.message());
  return {};
}

}  // namespace tools
