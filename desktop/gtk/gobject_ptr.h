#pragma once

// The owners of the GLib, GTK and WebKit handles that the backend keeps.

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/c_handle.h"
#include "desktop/glib_handle.h"

namespace desktop::gtk {

// GTK's list of toplevels owns a toplevel window until it is destroyed, so destroying it is how
// its owner lets go of it.
using ToplevelPtr = CHandle<gtk_widget_destroy>;
using UserScriptPtr = CHandle<webkit_user_script_unref>;
using ScriptReplyPtr = CHandle<webkit_script_message_reply_unref>;

// A source attached to the default main context, removed when its owner ends. A source that
// removes itself (its callback returned G_SOURCE_REMOVE) must be released first.
using SourceId = CNumberHandle<g_source_remove, guint{0}>;

}  // namespace desktop::gtk
