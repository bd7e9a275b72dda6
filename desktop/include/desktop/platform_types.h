#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A monitor as the windowing system reports it: the work area (without panels, menu bar or
// Dock) in physical pixels, and physical pixels per logical pixel.
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t work_width = 0;
  std::uint32_t work_height = 0;
  double scale_factor = 1.0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

using WindowId = std::uint64_t;

// What the backend needs to build one window with its web view.
struct WindowSpec {
  std::string label;
  std::string url;  // an outside address, already parsed and normalised
  std::string title;
  LogicalSize inner_size;
  // Given at document start to the main frame, whatever address the view loads.
  std::vector<std::string_view> init_scripts;
};

enum class MessageKind { info, warning, error };

struct MessageDialogSpec {
  std::string title;
  std::string text;
  MessageKind kind = MessageKind::info;
  std::string ok_label = "Ok";
  std::optional<std::string> cancel_label;  // none: a single confirming button
};

}  // namespace desktop
