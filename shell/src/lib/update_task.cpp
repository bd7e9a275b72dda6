/*
 * Looks for a newer version on a detached thread, so that neither the check nor the question to
 * the user holds up the caller. spawn_update_check moves the handle into the thread,
 * update_check_task catches what is thrown there, and check_ask_install goes through the steps in
 * order, ending the task at the first one that fails or is declined.
 */
#include "update_task.h"

#include <exception>
#include <system_error>
#include <thread>

#include "desktop/fatal.h"
#include "dialog/dialog_plugin.h"
#include "updater/updater.h"

namespace shell {

void spawn_update_check(desktop::AppHandle app) {
  try {
    // Nothing joins the thread, so it must own its handle rather than refer to the caller's.
    std::thread(update_check_task, std::move(app)).detach();
  } catch (const std::system_error& error) {
    desktop::fatal("failed to spawn thread", error.code().message());
  }
}

namespace {

void check_ask_install(desktop::AppHandle& app) {
  auto updater = updater::updater_for(app);
  if (!updater) {
    desktop::write_error_line("updater unavailable: " + updater.error().text);
    return;
  }
  auto found = updater->check();
  if (!found) {
    desktop::write_error_line("update check failed: " + found.error().text);
    return;
  }
  // An empty result means there is nothing to install; the task ends without a line.
  if (!*found) return;

  auto* dialogs = app.try_state<dialog::Dialogs>();
  if (dialogs == nullptr) {
    desktop::write_error_line("update check ended: the dialog plug-in is not registered");
    return;
  }
  const std::string prompt =
      "Version " + (*found)->version + " of Kelvo Trellium is ready. It installs by restarting the app.";
  // Waits on this thread until the user answers; the download starts only after consent.
  const bool consent = dialogs->message(app, prompt)
                           .title("Kelvo Trellium update")
                           .kind(desktop::MessageKind::info)
                           .buttons("Restart and update", "Not now")
                           .blocking_show();
  if (!consent) return;

  auto installed = updater->download_and_install(
      **found, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!installed) {
    desktop::write_error_line("update install failed: " + installed.error().text);
    return;
  }
  // Reached only after a successful install.
  app.restart();
}

}  // namespace

void update_check_task(desktop::AppHandle app) {
  // No fault of the update may end the application: an exception stops the task alone.
  try {
    check_ask_install(app);
  } catch (const std::exception& error) {
    desktop::write_error_line(std::string("update task ended: ") + error.what());
  }
}

}  // namespace shell
