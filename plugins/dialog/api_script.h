#pragma once

#include <string_view>

namespace dialog {

// Adds the `dialog` namespace to the global API object when the page has one.
[[nodiscard]] std::string_view api_script();

}  // namespace dialog
