/*
 * Works out the address and the size of the main window and opens it. A missing monitor or token
 * and a failed centring are tolerated, an address that does not parse ends the process, and a
 * window that cannot be created is returned as an error.
 */
#include "main_window.h"

#include <algorithm>

#include "desktop/fatal.h"
#include "desktop/url.h"
#include "launch_token.h"
#include "state.h"

namespace shell {

std::string authorized_url(const desktop::AppHandle& app) {
  std::optional<std::string> token;
  // Copied while the temporary guard holds the lock, which is released at the end of the
  // statement.
  if (auto* state = app.try_state<LaunchToken>()) token = *state->token.lock();
  // A token found only now serves this address; it is not stored.
  if (!token) token = read_launch_token(app);
  if (!token) return std::string(WEB_SERVER_URL);
  return std::string(WEB_SERVER_URL) + std::string(QUERY_JOINER) + *token;
}

desktop::LogicalSize main_window_size(const std::optional<desktop::Monitor>& monitor) {
  if (!monitor) return MAX_WINDOW_SIZE;
  // Dividing by the scale turns physical pixels into logical ones: 1920 x 1080 at scale 2 gives
  // 960 - 48 = 912 by 540 - 48 = 492, inside both limits.
  const double width = monitor->work_width / monitor->scale_factor - WINDOW_MARGIN;
  const double height = monitor->work_height / monitor->scale_factor - WINDOW_MARGIN;
  // Upper limit first, then lower: on a tiny screen the lower limit wins.
  return {std::max(std::min(width, MAX_WINDOW_SIZE.width), MIN_WINDOW_SIZE.width),
          std::max(std::min(height, MAX_WINDOW_SIZE.height), MIN_WINDOW_SIZE.height)};
}

desktop::Result<void> open_main_window(const desktop::AppHandle& app) {
  desktop::LogicalSize size = MAX_WINDOW_SIZE;
  // Both a failed query and a successful one without a monitor leave the maximum size.
  if (auto monitor = app.primary_monitor(); monitor && *monitor) size = main_window_size(*monitor);

  const std::string address = authorized_url(app);
  auto url = desktop::parse_url(address);
  if (!url) desktop::fatal("server url", url.error().text);

  auto window = app.create_window(desktop::WindowOptions{
      std::string(MAIN_WINDOW_LABEL), url->href, std::string(MAIN_WINDOW_TITLE), size});
  if (!window) return std::unexpected(window.error());
  (void)app.center_window(*window);
  return {};
}

}  // namespace shell
