#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace updater {

// A TLS database that stands for GIO's default one (the system's trust store), or for the file
// database of a CA bundle, and makes it only when a TLS handshake first asks it something. libsoup
// asks its session for the database as it opens any connection, before the host name is even
// resolved, and GIO's default database loads the TLS library and parses the whole trust store:
// memory that a process whose requests fail earlier (offline) would otherwise keep for its life.
// The caller owns the returned reference.
[[nodiscard]] GTlsDatabase* deferred_tls_database_new(const std::optional<std::string>& ca_bundle);

// Whether the database, once asked for, could not be made (a bundle that cannot be read): it then
// trusts nothing, and answers every question with an error.
[[nodiscard]] bool deferred_tls_database_failed(GTlsDatabase* database);

}  // namespace updater
