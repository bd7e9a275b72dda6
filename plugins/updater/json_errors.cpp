/*
 * Builds the error texts for JSON that has the wrong type, lacks a field or repeats one; the
 * caller decides that something is wrong, and invalid_type quotes the offending value through
 * describe_json_value.
 */
#include "updater/json_errors.h"

namespace updater {

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // dump() brings its own quotes and escapes, so a string gets no backticks.
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unknown value";
}

desktop::Error invalid_type(const nlohmann::json& value, std::string_view expected,
                            std::string_view at) {
  // For the value 5, expected "a string" and at "version" this gives: invalid type: integer `5`,
  // expected a string at `version`.
  std::string text = "invalid type: " + describe_json_value(value) + ", expected " +
                     std::string(expected);
  if (!at.empty()) text += " at `" + std::string(at) + "`";
  return {std::move(text)};
}

desktop::Error missing_field(std::string_view key) {
  return {"missing field `" + std::string(key) + "`"};
}

desktop::Error duplicate_field(std::string_view key) {
  return {"duplicate field `" + std::string(key) + "`"};
}

}  // namespace updater
