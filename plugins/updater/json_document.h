#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/error.h"

namespace updater {

// An object or array on the way down to a repeated key. Each is recorded once, the first time a
// repeat lies in or below it, and shared by every repeat there: the record grows with the document,
// never with repeats times depth.
struct JsonContainer {
  std::optional<std::size_t> parent;  // its index in JsonDocument::containers; none at the top
  std::string key;                    // the key under which it stands in its parent object, "[]"
                                      // in an array, empty at the top
  std::size_t depth = 0;              // 0 at the top
};

// A key that stood more than once in one object. nlohmann::json keeps only one of the values,
// so the reader records the repeats while it parses.
struct DuplicateKey {
  std::size_t object = 0;  // the object that holds it, an index in JsonDocument::containers
  std::string key;
};

struct JsonDocument {
  nlohmann::json value;
  std::vector<JsonContainer> containers;
  std::vector<DuplicateKey> duplicates;  // in document order

  // The keys from the document down to the object that holds `duplicate` ("[]" for an array).
  [[nodiscard]] std::vector<std::string_view> object_path(const DuplicateKey& duplicate) const;
};

// Strict JSON (RFC 8259, UTF-8); the error is the JSON parser's message.
[[nodiscard]] desktop::Result<JsonDocument> parse_json_document(std::string_view text);

}  // namespace updater
