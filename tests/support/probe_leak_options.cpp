// LeakSanitizer's options for the proxy probe, a program that makes one request and exits. At
// that exit GLib's worker threads (the proxy resolver's pool, the TLS handshake thread) are still
// parked, and LeakSanitizer's stop-the-world tracer crashes on one of them (signal 11), which ends
// the probe with a failure after a correct answer. The same client is leak-checked in process by
// the update-check integration tests, so the probe leaves leak checking out.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
#endif
