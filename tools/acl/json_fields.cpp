/*
 * Checked access to JSON members, with failures returned as errors that begin with the caller's
 * `where`. A caller first gets an object from `parse_object`, may reject unexpected keys, then
 * reads single members by type.
 */
#include "acl/json_fields.h"

#include <algorithm>

namespace acl {

using desktop::fail;
using desktop::Result;
using nlohmann::json;

Result<json> parse_object(std::string_view text, const std::string& where) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which must be caught before the
  // type test to get the right message.
  if (value.is_discarded()) return fail(where + ": not valid JSON");
  if (!value.is_object()) return fail(where + ": not a JSON object");
  return value;
}

Result<void> only_keys(const json& object, std::initializer_list<std::string_view> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end())
      return fail(where + ": unknown key \"" + key + "\"");
  }
  return {};
}

// An absent member fails just like one of the wrong type, but an empty string passes, so callers
// that need text must test for it.
Result<std::string> string_member(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return fail(where + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

// Order and duplicates are kept. An explicit null is not an absent member and fails as not being a
// list.
Result<std::vector<std::string>> string_list(const json& object, const char* key,
                                             const std::string& where) {
  std::vector<std::string> out;
  const auto it = object.find(key);
  if (it == object.end()) return out;
  if (!it->is_array()) return fail(where + ": \"" + key + "\" must be a list");
  for (const auto& item : *it) {
    if (!item.is_string())
      return fail(where + ": \"" + key + "\" must hold only strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace acl
