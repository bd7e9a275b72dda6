#pragma once

#include <functional>

#include "desktop/platform_types.h"

namespace desktop::gtk {

// A dialog without a parent window, so the application's windows stay usable while it is up.
// Returns at once; `answered` runs once on the main thread, with true exactly for the affirmative
// button, and the dialog is destroyed after it.
void show_message_dialog_gtk(const MessageDialogSpec& desc, std::function<void(bool)> answered);

}  // namespace desktop::gtk
