#pragma once

// One owner type per GLib handle that the update plug-in's HTTP client keeps.

#include <gio/gio.h>

#include <memory>

namespace updater {

template <auto Release>
struct GLibReleaser {
  template <class T>
  void operator()(T* handle) const noexcept {
    Release(handle);
  }
};
template <class T, auto Release>
using GLibOwner = std::unique_ptr<T, GLibReleaser<Release>>;

template <class T>
using GObjectOwner = GLibOwner<T, g_object_unref>;
using UriOwner = GLibOwner<GUri, g_uri_unref>;
using ErrorOwner = GLibOwner<GError, g_error_free>;
using TextOwner = GLibOwner<char, g_free>;
using TextListOwner = GLibOwner<char*, g_strfreev>;

}  // namespace updater
