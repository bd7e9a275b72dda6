/*
 * Builds the JSON objects for positions, sizes and monitors, the monitor's object being put
 * together from the other two.
 */
#include "window_json.h"

namespace desktop {

nlohmann::json to_json(const PhysicalPosition& position) { return {{"x", position.x}, {"y", position.y}}; }

nlohmann::json to_json(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

nlohmann::json to_json(const MonitorInfo& monitor) {
  return {
      {"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json()},
      {"position", to_json(monitor.position)},
      {"size", to_json(monitor.size)},
      {"workArea", {{"position", to_json(monitor.work_position)}, {"size", to_json(monitor.work_size)}}},
      {"scaleFactor", monitor.scale_factor},
  };
}

}  // namespace desktop
