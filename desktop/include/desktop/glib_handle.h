#pragma once

// The owners of GLib's handles. Header-only: only the code that uses GLib includes it (the GTK
// backend, the HTTP client), and brings GLib's include path with it; the core does not link GLib.

#include <glib-object.h>
#include <glib.h>

#include "desktop/c_handle.h"

namespace desktop {

// A full reference to a GObject (not a floating one: sink that first, or hand it to a parent).
template <class T>
using GObjectPtr = CHandle<g_object_unref, T>;
using GErrorPtr = CHandle<g_error_free>;
using GBytesPtr = CHandle<g_bytes_unref>;
using GUriPtr = CHandle<g_uri_unref>;
// Text that GLib allocated for the caller, and a null-terminated list of such texts.
using GText = CHandle<g_free, char>;
using GTextList = CHandle<g_strfreev, char*>;

}  // namespace desktop
