#pragma once

#include <nlohmann/json.hpp>

#include "desktop/backend.h"

namespace desktop {

// The shapes in which pages see windows and monitors: physical pixels throughout.
[[nodiscard]] nlohmann::json to_json(const PhysicalPosition& position);
[[nodiscard]] nlohmann::json to_json(const PhysicalSize& size);
[[nodiscard]] nlohmann::json to_json(const MonitorInfo& monitor);

}  // namespace desktop
