#pragma once

// The GLib handles that the update plug-in's HTTP client keeps, on the one owner template.

#include <gio/gio.h>

#include "desktop/glib_handle.h"

namespace updater {

template <class T>
using GObjectOwner = desktop::GObjectPtr<T>;
using UriOwner = desktop::CHandle<g_uri_unref>;
using ErrorOwner = desktop::GErrorPtr;
using TextOwner = desktop::GText;
using TextListOwner = desktop::CHandle<g_strfreev, char*>;

}  // namespace updater
