// ThreadSanitizer's options for the tests that run the update plug-in's HTTP client. GLib's thread
// pool (the proxy resolver's lookups) and glib-networking's TLS handshake thread hand their
// results over through GLib's futex-based locks, which ThreadSanitizer cannot see; those libraries
// are not instrumented, so their own accesses are left out and races are looked for in the code
// built here.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif
