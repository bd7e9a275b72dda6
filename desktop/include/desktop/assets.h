/*
 * Holds a read-only list of embedded files and finds one by its exact path. Entries are views, so
 * the data they point to must outlive them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::span<const std::uint8_t> bytes;
  std::string_view mime_type;
};

// Files embedded into the program at build time, looked up by path.
class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  EmbeddedAssets(std::vector<EmbeddedAsset> assets, std::vector<std::string_view> script_hashes)
      : assets_(std::move(assets)), script_hashes_(std::move(script_hashes)) {}

  // Scans linearly and compares exactly, so "index.html" does not find "/index.html"; with
  // duplicate paths the first entry wins. The result copies the views, not the file's bytes.
  [[nodiscard]] std::optional<EmbeddedAsset> get(std::string_view path) const {
    for (const auto& asset : assets_)
      if (asset.path == path) return asset;
    return std::nullopt;
  }
  [[nodiscard]] const std::vector<EmbeddedAsset>& all() const { return assets_; }
  [[nodiscard]] const std::vector<std::string_view>& script_hashes() const { return script_hashes_; }

 private:
  std::vector<EmbeddedAsset> assets_;
  std::vector<std::string_view> script_hashes_;
};

}  // namespace desktop
