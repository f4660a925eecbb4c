// ThreadSanitizer suppressions for the Qt, libdbus and GLib libraries of the system. They are not
// built with ThreadSanitizer, so it cannot see their locks (Qt's are futex-based) and reports every
// hand-over between a caller and Qt's D-Bus thread as a race. Qt's inline code compiled into our
// own objects takes part in those hand-overs too: a reply's error made on the D-Bus thread and
// freed by ours (QDBusError's strings, shared by reference count). Only sanitizer builds read this.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6DBus.so\n"
           "race:libdbus-1.so\n"
           "race:libglib-2.0.so\n"
           "race:QDBusError::~QDBusError\n"
           "deadlock:libdbus-1.so\n";
}
