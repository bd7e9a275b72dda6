#pragma once

// One owner type per GLib, GTK and WebKit handle that the backend keeps.

#include <glib-object.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace desktop::gtk {

template <class T>
struct GObjectUnref {
  void operator()(T* object) const noexcept { g_object_unref(object); }
};
// A full reference to a GObject (not for floating ones: sink those first, or hand them to a parent).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// GTK's list of toplevels owns a toplevel window until it is destroyed, so destroying it is how
// its owner lets go of it.
struct ToplevelDestroy {
  void operator()(GtkWidget* window) const noexcept { gtk_widget_destroy(window); }
};
using ToplevelPtr = std::unique_ptr<GtkWidget, ToplevelDestroy>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// Text that GLib allocated for the caller.
struct GFreeText {
  void operator()(char* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeText>;

// A source attached to the default main context, removed when its owner ends. A source that
// removes itself (its callback returned G_SOURCE_REMOVE) must be released first.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { reset(); }

  void release() noexcept { id_ = 0; }
  void reset() noexcept {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }

 private:
  guint id_ = 0;
};

}  // namespace desktop::gtk
