#include "updater/deferred_tls_database.h"

namespace updater {
namespace {

// GObject reaches the parent through the instance's own address, so parent_instance must stay the
// first member. After the first question exactly one of real and failure is set, and neither
// changes again until the object is finalized.
struct KelvoDeferredTlsDatabase {
  GTlsDatabase parent_instance;
  GMutex lock;  // handshakes may ask from threads of their own
  gchar* ca_bundle;  // none: GIO's default database
  // An owned reference, released in deferred_finalize; callers of real_database only borrow it.
  GTlsDatabase* real;  // made at the first question
  GError* failure;  // why it could not be made
};
struct KelvoDeferredTlsDatabaseClass {
  GTlsDatabaseClass parent_class;
};

// A plain cast without a type check: the pointer must come from an instance of this type.
KelvoDeferredTlsDatabase* as_deferred(gpointer object) { return static_cast<KelvoDeferredTlsDatabase*>(object); }

// Filled in by deferred_class_init, so that deferred_finalize can chain up to the parent class.
GObjectClass* deferred_parent_class = nullptr;

// The database it stands for, made now if it was not yet; null, with the reason, if it cannot be.
// It is made once: a bundle that could not be read stays unread for this database's life.
GTlsDatabase* real_database(GTlsDatabase* database, GError** error) noexcept {
  KelvoDeferredTlsDatabase* self = as_deferred(database);
  // The lock is held while the database is being made, so threads that ask at the same moment wait
  // and then share one result instead of each loading a trust store.
  g_mutex_lock(&self->lock);
  if (self->real == nullptr && self->failure == nullptr) {
    if (self->ca_bundle != nullptr)
      self->real = g_tls_file_database_new(self->ca_bundle, &self->failure);
    else if (GTlsDatabase* system = g_tls_backend_get_default_database(g_tls_backend_get_default()))
      self->real = system;
    // The default-database branch can yield null without setting an error. Recording one here
    // gives callers a reason and also stops later questions from trying again.
    if (self->real == nullptr && self->failure == nullptr)
      g_set_error_literal(&self->failure, G_TLS_ERROR, G_TLS_ERROR_UNAVAILABLE, "TLS support is not available");
  }
  // The pointer stays usable after unlocking because real is never replaced once set; it lives as
  // long as the object that was asked.
  GTlsDatabase* real = self->real;
  // Callers get a copy, since the stored error must answer later questions too. A caller that
  // passes a null error is fine: g_propagate_error then frees the copy.
  if (real == nullptr) g_propagate_error(error, g_error_copy(self->failure));
  g_mutex_unlock(&self->lock);
  return real;
}

// Starts the real database's asynchronous call (with `done` and the task), or ends the task with
// the reason there is none.
template <class Start>
void delegate_async(GTlsDatabase* self, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data,
                    Start start) noexcept {
  // The task holds a reference to self, which keeps the real database alive until the asynchronous
  // call has ended.
  GTask* task = g_task_new(self, cancellable, callback, user_data);
  GError* error = nullptr;
  GTlsDatabase* real = real_database(self, &error);
  if (real == nullptr) {
    // The task takes over the error, so it is not freed here.
    g_task_return_error(task, error);
    g_object_unref(task);
    return;
  }
  // The task's reference passes to the done function, which must release it. The callers' lambdas
  // capture by reference, which works because start runs before this function returns.
  start(real, task);
}

// Takes ownership of the certificate or the error, and of the task's reference. A null certificate
// without an error is passed on as it is: the lookup succeeded but found nothing. The unref
// function given to the task is for a result that nobody collects.
void return_certificate(GTask* task, GTlsCertificate* certificate, GError* error) noexcept {
  if (error != nullptr)
    g_task_return_error(task, error);
  else
    g_task_return_pointer(task, certificate, g_object_unref);
  g_object_unref(task);
}

// Fits g_list_free_full, which needs a second argument, to the one-argument form that a task's
// destroy function must have.
void free_certificate_list(gpointer list) noexcept { g_list_free_full(static_cast<GList*>(list), g_object_unref); }

// The end of either lookup of one certificate.
GTlsCertificate* lookup_certificate_finish(GTlsDatabase*, GAsyncResult* result, GError** error) noexcept {
  // Ownership of the certificate moves from the task to the caller.
  return static_cast<GTlsCertificate*>(g_task_propagate_pointer(G_TASK(result), error));
}

GTlsCertificateFlags verify_chain(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose,
                                  GSocketConnectable* identity, GTlsInteraction* interaction,
                                  GTlsDatabaseVerifyFlags flags, GCancellable* cancellable, GError** error) noexcept {
  GTlsDatabase* real = real_database(self, error);
  // No flags would mean a faultless chain, so a missing database has to answer with a fault as
  // well as the error.
  if (real == nullptr) return G_TLS_CERTIFICATE_GENERIC_ERROR;
  return g_tls_database_verify_chain(real, chain, purpose, identity, interaction, flags, cancellable, error);
}

void verify_chain_done(GObject* real, GAsyncResult* result, gpointer task) noexcept {
  GError* error = nullptr;
  const GTlsCertificateFlags faults = g_tls_database_verify_chain_finish(G_TLS_DATABASE(real), result, &error);
  if (error != nullptr)
    g_task_return_error(G_TASK(task), error);
  else
    g_task_return_int(G_TASK(task), static_cast<gssize>(faults));
  g_object_unref(task);
}

void verify_chain_async(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose,
                        GSocketConnectable* identity, GTlsInteraction* interaction, GTlsDatabaseVerifyFlags flags,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) noexcept {
  delegate_async(self, cancellable, callback, user_data, [&](GTlsDatabase* real, GTask* task) {
    g_tls_database_verify_chain_async(real, chain, purpose, identity, interaction, flags, cancellable,
                                      verify_chain_done, task);
  });
}

GTlsCertificateFlags verify_chain_finish(GTlsDatabase*, GAsyncResult* result, GError** error) noexcept {
  // A task that ended in an error yields -1, which no set of fault flags equals. A clean chain
  // travels as 0 and comes back as 0; an unknown authority (1) together with an expired
  // certificate (8) comes back as 9; -1 becomes a generic error.
  const gssize faults = g_task_propagate_int(G_TASK(result), error);
  return faults == -1 ? G_TLS_CERTIFICATE_GENERIC_ERROR : static_cast<GTlsCertificateFlags>(faults);
}

gchar* create_certificate_handle(GTlsDatabase* self, GTlsCertificate* certificate) noexcept {
  // This call has no way to report an error, so a database that could not be made shows only as a
  // null handle.
  GTlsDatabase* real = real_database(self, nullptr);
  return real == nullptr ? nullptr : g_tls_database_create_certificate_handle(real, certificate);
}

GTlsCertificate* lookup_certificate_for_handle(GTlsDatabase* self, const gchar* handle, GTlsInteraction* interaction,
                                               GTlsDatabaseLookupFlags flags, GCancellable* cancellable,
                                               GError** error) noexcept {
  GTlsDatabase* real = real_database(self, error);
  if (real == nullptr) return nullptr;
  return g_tls_database_lookup_certificate_for_handle(real, handle, interaction, flags, cancellable, error);
}

void lookup_certificate_for_handle_done(GObject* real, GAsyncResult* result, gpointer task) noexcept {
  GError* error = nullptr;
  // The returned reference is handed straight on to return_certificate, which gives it to the
  // task.
  GTlsCertificate* certificate = g_tls_database_lookup_certificate_for_handle_finish(G_TLS_DATABASE(real), result, &error);
  return_certificate(G_TASK(task), certificate, error);
}

void lookup_certificate_for_handle_async(GTlsDatabase* self, const gchar* handle, GTlsInteraction* interaction,
                                         GTlsDatabaseLookupFlags flags, GCancellable* cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data) noexcept {
  delegate_async(self, cancellable, callback, user_data, [&](GTlsDatabase* real, GTask* task) {
    g_tls_database_lookup_certificate_for_handle_async(real, handle, interaction, flags, cancellable,
                                                       lookup_certificate_for_handle_done, task);
  });
}

GTlsCertificate* lookup_certificate_issuer(GTlsDatabase* self, GTlsCertificate* certificate,
                                           GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                                           GCancellable* cancellable, GError** error) noexcept {
  GTlsDatabase* real = real_database(self, error);
  if (real == nullptr) return nullptr;
  return g_tls_database_lookup_certificate_issuer(real, certificate, interaction, flags, cancellable, error);
}

void lookup_certificate_issuer_done(GObject* real, GAsyncResult* result, gpointer task) noexcept {
  GError* error = nullptr;
  GTlsCertificate* issuer = g_tls_database_lookup_certificate_issuer_finish(G_TLS_DATABASE(real), result, &error);
  return_certificate(G_TASK(task), issuer, error);
}

void lookup_certificate_issuer_async(GTlsDatabase* self, GTlsCertificate* certificate, GTlsInteraction* interaction,
                                     GTlsDatabaseLookupFlags flags, GCancellable* cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data) noexcept {
  delegate_async(self, cancellable, callback, user_data, [&](GTlsDatabase* real, GTask* task) {
    g_tls_database_lookup_certificate_issuer_async(real, certificate, interaction, flags, cancellable,
                                                   lookup_certificate_issuer_done, task);
  });
}

GList* lookup_certificates_issued_by(GTlsDatabase* self, GByteArray* issuer_raw_dn, GTlsInteraction* interaction,
                                     GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error) noexcept {
  GTlsDatabase* real = real_database(self, error);
  // Null also stands for an empty list, so only the error tells a failure from finding no
  // certificates.
  if (real == nullptr) return nullptr;
  return g_tls_database_lookup_certificates_issued_by(real, issuer_raw_dn, interaction, flags, cancellable, error);
}

// Does the work of return_certificate for a list, which needs its own destroy function to release
// both the links and the certificates in them.
void lookup_certificates_issued_by_done(GObject* real, GAsyncResult* result, gpointer task) noexcept {
  GError* error = nullptr;
  GList* certificates = g_tls_database_lookup_certificates_issued_by_finish(G_TLS_DATABASE(real), result, &error);
  if (error != nullptr)
    g_task_return_error(G_TASK(task), error);
  else
    g_task_return_pointer(G_TASK(task), certificates, free_certificate_list);
  g_object_unref(task);
}

void lookup_certificates_issued_by_async(GTlsDatabase* self, GByteArray* issuer_raw_dn, GTlsInteraction* interaction,
                                         GTlsDatabaseLookupFlags flags, GCancellable* cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data) noexcept {
  delegate_async(self, cancellable, callback, user_data, [&](GTlsDatabase* real, GTask* task) {
    g_tls_database_lookup_certificates_issued_by_async(real, issuer_raw_dn, interaction, flags, cancellable,
                                                       lookup_certificates_issued_by_done, task);
  });
}

GList* lookup_certificates_issued_by_finish(GTlsDatabase*, GAsyncResult* result, GError** error) noexcept {
  // The caller receives the list together with a reference to each certificate in it.
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

// Runs once the last reference is gone, so the fields are read without the lock. real is still
// null if nothing was ever asked, and the parent's finalize comes last, after this type's own
// fields are released.
void deferred_finalize(GObject* object) {
  KelvoDeferredTlsDatabase* self = as_deferred(object);
  if (self->real != nullptr) g_object_unref(self->real);
  g_clear_error(&self->failure);
  g_free(self->ca_bundle);
  g_mutex_clear(&self->lock);
  deferred_parent_class->finalize(object);
}

// GObject runs this once, before the first instance is made.
void deferred_class_init(gpointer klass, gpointer) {
  deferred_parent_class = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
  static_cast<GObjectClass*>(klass)->finalize = deferred_finalize;
  auto* database = static_cast<GTlsDatabaseClass*>(klass);
  database->verify_chain = verify_chain;
  database->verify_chain_async = verify_chain_async;
  database->verify_chain_finish = verify_chain_finish;
  database->create_certificate_handle = create_certificate_handle;
  database->lookup_certificate_for_handle = lookup_certificate_for_handle;
  database->lookup_certificate_for_handle_async = lookup_certificate_for_handle_async;
  // Both single-certificate lookups share one finish function, because their tasks carry the same
  // kind of result.
  database->lookup_certificate_for_handle_finish = lookup_certificate_finish;
  database->lookup_certificate_issuer = lookup_certificate_issuer;
  database->lookup_certificate_issuer_async = lookup_certificate_issuer_async;
  database->lookup_certificate_issuer_finish = lookup_certificate_finish;
  database->lookup_certificates_issued_by = lookup_certificates_issued_by;
  database->lookup_certificates_issued_by_async = lookup_certificates_issued_by_async;
  database->lookup_certificates_issued_by_finish = lookup_certificates_issued_by_finish;
}

// Leaves the object in its unasked state: with both real and failure null, the first question
// triggers the creation.
void deferred_init(GTypeInstance* instance, gpointer) {
  KelvoDeferredTlsDatabase* self = as_deferred(instance);
  g_mutex_init(&self->lock);
  self->ca_bundle = nullptr;
  self->real = nullptr;
  self->failure = nullptr;
}

GType deferred_type() {
  // The static local makes registration happen once even if threads race here; GObject refuses a
  // second type of the same name.
  static const GType type = g_type_register_static_simple(
      G_TYPE_TLS_DATABASE, "KelvoDeferredTlsDatabase", static_cast<guint>(sizeof(KelvoDeferredTlsDatabaseClass)),
      deferred_class_init, static_cast<guint>(sizeof(KelvoDeferredTlsDatabase)), deferred_init, GTypeFlags{});
  return type;
}

}  // namespace

GTlsDatabase* deferred_tls_database_new(const std::optional<std::string>& ca_bundle) {
  KelvoDeferredTlsDatabase* self = as_deferred(g_object_new(deferred_type(), nullptr));
  // Written without the lock because no other thread can know the object yet. The path is copied,
  // so the caller's string need not outlive the call.
  if (ca_bundle) self->ca_bundle = g_strdup(ca_bundle->c_str());
  return G_TLS_DATABASE(self);
}

// Does not trigger the creation: before the first question the answer is false, which means only
// that nothing has failed so far. The database must come from deferred_tls_database_new.
bool deferred_tls_database_failed(GTlsDatabase* database) {
  KelvoDeferredTlsDatabase* self = as_deferred(database);
  // A handshake on another thread may be setting failure at this moment, so even this read takes
  // the lock.
  g_mutex_lock(&self->lock);
  const bool failed = self->failure != nullptr;
  g_mutex_unlock(&self->lock);
  return failed;
}

}  // namespace updater
