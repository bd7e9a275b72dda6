#pragma once

#include <string_view>

namespace desktop {

// The framework's core script: defines the global API object in every page that gets it.
[[nodiscard]] std::string_view core_api_script();

}  // namespace desktop
