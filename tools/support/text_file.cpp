/*
 * Reads a file into a string, in binary mode so that line endings stay unchanged.
 */
#include "support/text_file.h"

#include <fstream>
#include <sstream>

namespace tools {

desktop::Result<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return desktop::fail("cannot read " + path.string());
  std::ostringstream text;
  // An empty file sets failbit on `text`, but str() still returns an empty string.
  text << in.rdbuf();
  return text.str();
}

}  // namespace tools
