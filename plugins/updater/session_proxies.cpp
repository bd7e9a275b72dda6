/*
 * Keeps two views of the same proxies, one with user names and passwords and one without, and
 * gives the credentials out only when a proxy asks. SessionProxies takes the full resolver from
 * the variables or from the desktop's default and wraps it in a GObject that forwards lookups and
 * strips the answers. When a message emits "authenticate", authenticate_to_proxy repeats the
 * lookup in the full resolver, finds the proxy that matches the challenge and answers with its
 * credentials. If every host is direct, neither resolver is created.
 */
#include "updater/session_proxies.h"

#include <string>
#include <string_view>
#include <vector>

#include "desktop/glib_handle.h"

namespace updater {
namespace {

// A proxy resolver that gives another's proxies without their user information.
struct KelvoCredentialFreeResolver {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GObject parent_instance;
  // An owned reference, null from initialisation until credential_free sets it.
  GProxyResolver* inner;
};
struct KelvoCredentialFreeResolverClass {
  GObjectClass parent_class;
};

KelvoCredentialFreeResolver* as_credential_free(gpointer object) {
  return static_cast<KelvoCredentialFreeResolver*>(object);
}

// Set in class initialisation so that finalize can chain up.
GObjectClass* credential_free_parent_class = nullptr;

void credential_free_finalize(GObject* object) {
  if (GProxyResolver* inner = as_credential_free(object)->inner) g_object_unref(inner);
  // GObject releases its own part of the instance here, so this has to come last.
  credential_free_parent_class->finalize(object);
}

void credential_free_class_init(gpointer klass, gpointer) {
  credential_free_parent_class = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
  static_cast<GObjectClass*>(klass)->finalize = credential_free_finalize;
}

void credential_free_init(GTypeInstance* instance, gpointer) { as_credential_free(instance)->inner = nullptr; }

// In place, each URI without "user:password@".
void strip_credentials(gchar** proxies) noexcept {
  // ENCODED leaves percent escapes as they are, so the rejoined URI keeps its spelling.
  constexpr auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
  for (gchar** proxy = proxies; proxy != nullptr && *proxy != nullptr; ++proxy) {
    const desktop::GUriPtr uri(g_uri_parse(*proxy, flags, nullptr));
    // An entry without user information keeps its original string.
    if (!uri || g_uri_get_userinfo(uri.get()) == nullptr) continue;
    GUri* u = uri.get();
    gchar* bare = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(u), nullptr, g_uri_get_host(u),
                             g_uri_get_port(u), g_uri_get_path(u), g_uri_get_query(u), g_uri_get_fragment(u));
    g_free(*proxy);
    *proxy = bare;
  }
}

gboolean resolver_is_supported(GProxyResolver*) noexcept { return TRUE; }

gchar** resolver_lookup(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable,
                        GError** error) noexcept {
  // A failed lookup returns null with `error` set by the inner resolver; strip_credentials accepts
  // null, so both pass through unchanged.
  gchar** proxies = g_proxy_resolver_lookup(as_credential_free(resolver)->inner, uri, cancellable, error);
  strip_credentials(proxies);
  return proxies;
}

// Receives the reference to the task that resolver_lookup_async created and drops it at the end,
// on success and failure alike.
void inner_lookup_done(GObject* inner, GAsyncResult* result, gpointer task) noexcept {
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(inner), result, &error);
  if (proxies == nullptr) {
    // The task takes ownership of the error, so it is not freed here.
    g_task_return_error(G_TASK(task), error);
  } else {
    // Stripping has to precede the return, which hands the vector to the task. g_strfreev frees it
    // if nobody collects the result.
    strip_credentials(proxies);
    g_task_return_pointer(G_TASK(task), proxies, reinterpret_cast<GDestroyNotify>(g_strfreev));
  }
  g_object_unref(task);
}

void resolver_lookup_async(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer user_data) noexcept {
  // The task holds a reference to this resolver, which keeps `inner` alive until the lookup ends.
  GTask* task = g_task_new(resolver, cancellable, callback, user_data);
  g_proxy_resolver_lookup_async(as_credential_free(resolver)->inner, uri, cancellable, inner_lookup_done, task);
}

gchar** resolver_lookup_finish(GProxyResolver*, GAsyncResult* result, GError** error) noexcept {
  // Passes ownership of the vector to the caller, or gives null and sets `error`.
  return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
}

void credential_free_iface_init(gpointer interface, gpointer) {
  auto* iface = static_cast<GProxyResolverInterface*>(interface);
  iface->is_supported = resolver_is_supported;
  iface->lookup = resolver_lookup;
  iface->lookup_async = resolver_lookup_async;
  iface->lookup_finish = resolver_lookup_finish;
}

GType credential_free_type() {
  // The static initialiser runs once even with several threads, which matters because a type name
  // can be registered only once. The interface is added before the type is returned, hence before
  // an instance exists.
  static const GType type = [] {
    const GType registered = g_type_register_static_simple(
        G_TYPE_OBJECT, "KelvoCredentialFreeResolver", static_cast<guint>(sizeof(KelvoCredentialFreeResolverClass)),
        credential_free_class_init, static_cast<guint>(sizeof(KelvoCredentialFreeResolver)), credential_free_init,
        GTypeFlags{});
    const GInterfaceInfo resolver_interface{credential_free_iface_init, nullptr, nullptr};
    g_type_add_interface_static(registered, G_TYPE_PROXY_RESOLVER, &resolver_interface);
    return registered;
  }();
  return type;
}

GProxyResolver* credential_free(GProxyResolver* inner) {
  auto* resolver = as_credential_free(g_object_new(credential_free_type(), nullptr));
  // The wrapper takes a reference of its own; the caller keeps the one it had.
  resolver->inner = G_PROXY_RESOLVER(g_object_ref(inner));
  return G_PROXY_RESOLVER(resolver);
}

GProxyResolver* environment_resolver(const ProxyEnvironment& proxies) {
  std::vector<const char*> direct_hosts;
  for (const std::string& host : proxies.direct_hosts) direct_hosts.push_back(host.c_str());
  // GLib expects the array to end with null.
  direct_hosts.push_back(nullptr);
  // "all" is the default for schemes without a proxy of their own; the two calls below override it
  // for http and https. With no default, other schemes go direct.
  GProxyResolver* resolver = g_simple_proxy_resolver_new(proxies.all ? proxies.all->c_str() : nullptr,
                                                         const_cast<char**>(direct_hosts.data()));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver);
  if (proxies.http) g_simple_proxy_resolver_set_uri_proxy(simple, "http", proxies.http->c_str());
  if (proxies.https) g_simple_proxy_resolver_set_uri_proxy(simple, "https", proxies.https->c_str());
  return resolver;
}

bool same_authority(GUri* proxy, std::string_view authority) {
  const char* host = g_uri_get_host(proxy);
  if (host == nullptr || !authority.starts_with(host)) return false;
  // The rest has to be a port or nothing, so host "p" does not match "proxy:3128". With port 3128
  // given, "p:3128" matches and "p:8080" does not; without a port in the URI, any port is
  // accepted.
  const std::string_view rest = authority.substr(std::string_view(host).size());
  const int port = g_uri_get_port(proxy);
  return port == -1 ? rest.empty() || rest.starts_with(':') : rest == ":" + std::to_string(port);
}

// Called from libsoup's C frames: nothing here may throw.
extern "C" gboolean authenticate_to_proxy(SoupMessage* message, SoupAuth* auth, gboolean retrying,
                                          gpointer resolver) noexcept {
  // A web server's own challenge must not receive the proxy's password. A retry means that the
  // credentials were already refused, and answering again would repeat the same failure.
  if (!soup_auth_is_for_proxy(auth) || retrying) return FALSE;
  try {
    const desktop::GText target(g_uri_to_string(soup_message_get_uri(message)));
    const desktop::GTextList proxies(
        g_proxy_resolver_lookup(static_cast<GProxyResolver*>(resolver), target.get(), nullptr, nullptr));
    for (char** proxy = proxies.get(); proxy != nullptr && *proxy != nullptr; ++proxy) {
      // Parsed without ENCODED, unlike in strip_credentials, so that "p%40ss" is decoded to the
      // "p@ss" the proxy expects.
      const desktop::GUriPtr uri(g_uri_parse(*proxy, G_URI_FLAGS_HAS_PASSWORD, nullptr));
      if (!uri || g_uri_get_user(uri.get()) == nullptr || !same_authority(uri.get(), soup_auth_get_authority(auth)))
        continue;
      const char* password = g_uri_get_password(uri.get());
      // A user without a password is sent with an empty one.
      soup_auth_authenticate(auth, g_uri_get_user(uri.get()), password != nullptr ? password : "");
      return TRUE;
    }
  } catch (...) {
  }
  // Leaves the challenge unanswered, also after an exception or a failed lookup.
  return FALSE;
}

}  // namespace

SessionProxies::SessionProxies(const ProxyEnvironment& proxies) {
  if (proxies.every_host_direct()) return;
  // The default resolver is borrowed from GLib, so a reference is added to balance the
  // destructor's unref; g_simple_proxy_resolver_new already returns an owned one.
  with_credentials_ = proxies.names_a_proxy() ? environment_resolver(proxies)
                                              : G_PROXY_RESOLVER(g_object_ref(g_proxy_resolver_get_default()));
  without_credentials_ = credential_free(with_credentials_);
}

SessionProxies::~SessionProxies() {
  // The wrapper has its own reference to the full resolver, so the order of these two releases
  // does not matter.
  if (without_credentials_ != nullptr) g_object_unref(without_credentials_);
  if (with_credentials_ != nullptr) g_object_unref(with_credentials_);
}

void SessionProxies::answer_challenges(SoupMessage* message) const {
  // The handler gets the bare pointer without a reference, so this object has to outlive the
  // message's authentication.
  if (with_credentials_ != nullptr)
    g_signal_connect(message, "authenticate", G_CALLBACK(authenticate_to_proxy), with_credentials_);
}

}  // namespace updater
