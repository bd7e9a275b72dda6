#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/error.h"

namespace updater {

// A key that stood more than once in one object. nlohmann::json keeps only one of the values,
// so the reader records the repeats while it parses.
struct DuplicateKey {
  std::vector<std::string> object_path;  // keys from the document down to the object; "[]" for
                                         // an array element
  std::string key;
  friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};

struct JsonDocument {
  nlohmann::json value;
  std::vector<DuplicateKey> duplicates;  // in document order
};

// Strict JSON (RFC 8259, UTF-8); the error is the JSON parser's message.
[[nodiscard]] desktop::Result<JsonDocument> parse_json_document(std::string_view text);

}  // namespace updater
