// LeakSanitizer suppressions for librelp. A TLS handshake that fails (here: one the service cuts
// short because the collector never answers) leaves librelp's own session objects behind: the
// GnuTLS session it began and its copy of the permitted peer names, although the client is
// destroyed through librelp's own call. They are librelp's to free, not ours. Only sanitizer
// builds read this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:gnutls_init\n"
           "leak:relpCltAddPermittedPeer\n"
           // librelp's own objects of that session, allocated where librelp has no symbols.
           "leak:librelp.so\n";
}
