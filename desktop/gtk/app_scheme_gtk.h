#pragma once

#include "desktop/backend.h"

namespace desktop::gtk {

// Serves the framework's application scheme on the default web context through `handler`. WebKit
// keeps a scheme for the life of the process, so the scheme is registered once and each backend
// only swaps the handler; requests without one fail.
void set_app_scheme_handler(AppSchemeHandler handler);
void clear_app_scheme_handler();

// Registers the scheme with the default web context, once, before the first web view is made:
// making that context costs tens of milliseconds, which start-up should not pay before a window
// is wanted.
void register_app_scheme();

}  // namespace desktop::gtk
