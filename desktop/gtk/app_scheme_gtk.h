#pragma once

#include "desktop/backend.h"

namespace desktop::gtk {

// Serves the framework's application scheme on the default web context through `handler`. WebKit
// keeps a scheme for the life of the process, so the scheme is registered once and each backend
// only swaps the handler; requests without one fail.
void set_app_scheme_handler(AppSchemeHandler handler);
void clear_app_scheme_handler();

}  // namespace desktop::gtk
