#pragma once

#include <optional>
#include <string>

#include "desktop/app.h"
#include "desktop/plugin.h"

namespace dialog {

// A message dialog, made from any thread but the main one, drawn there by the event loop.
class MessageDialog {
 public:
  MessageDialog(desktop::AppHandle app, std::string text);

  MessageDialog& title(std::string title);
  MessageDialog& kind(desktop::MessageKind kind);
  // Two custom buttons: the affirmative one first and the default; the other dismisses.
  MessageDialog& buttons(std::string affirmative, std::string dismissing);

  // Blocks the calling thread until the user answers; true exactly for the affirmative button.
  // Must not be called on the main thread, which draws the dialog.
  [[nodiscard]] bool blocking_show() const;

 private:
  desktop::AppHandle app_;
  desktop::MessageDialogSpec spec_;
};

// The plug-in's service, registered as managed state when the application is built.
// It keeps no handle of the application: state that held one would keep the application alive.
class Dialogs {
 public:
  // Titled by default with the package information's name, informational, one confirming button.
  [[nodiscard]] MessageDialog message(const desktop::AppHandle& app, std::string text) const {
    return MessageDialog(app, std::move(text));
  }
};

class DialogPlugin final : public desktop::Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "dialog"; }
  [[nodiscard]] desktop::Result<void> initialize(desktop::AppHandle& app, const nlohmann::json& config) override;
};

}  // namespace dialog
