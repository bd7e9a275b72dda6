/*
 * Collects a message dialog's settings through chained setters and shows it, turning the answer
 * given to a callback into the calling thread's return value.
 */
#include "dialog/dialog_plugin.h"

#include <future>
#include <memory>

namespace dialog {

// The package name is the title until title() replaces it.
MessageDialog::MessageDialog(desktop::AppHandle app, std::string text) : app_(std::move(app)) {
  spec_.title = app_.context().package_info.name;
  spec_.text = std::move(text);
}

MessageDialog& MessageDialog::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}

MessageDialog& MessageDialog::kind(desktop::MessageKind kind) {
  spec_.kind = kind;
  return *this;
}

// Sets both labels together, the affirmative one first.
MessageDialog& MessageDialog::buttons(std::string affirmative, std::string dismissing) {
  spec_.ok_label = std::move(affirmative);
  spec_.cancel_label = std::move(dismissing);
  return *this;
}

bool MessageDialog::blocking_show() const {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  // The callback fulfils the promise, which wakes the thread waiting in get().
  app_.show_message_dialog(spec_, [answer](bool yes) { answer->set_value(yes); });
  try {
    return answered.get();
  } catch (const std::future_error&) {
    // The answer was dropped unanswered (the loop ended first): that is no consent.
    return false;
  }
}

// Ignores the configuration and cannot report an error.
desktop::Result<void> DialogPlugin::initialize(desktop::AppHandle& app, const nlohmann::json& /*config*/) {
  app.manage<Dialogs>();
  return {};
}

}  // namespace dialog
