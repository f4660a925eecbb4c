// What ulm-logsystem is told on its command line and in its configuration file.
#pragma once
#include <cstddef>
#include <string>

namespace logservice {

struct ServiceOptions {
    bool toStdout = false;  // standard output instead of the local syslog socket
    std::string syslogSocket = "/dev/log";
    std::string forwardHost;  // empty: nothing forwarded
    std::string forwardPort;
    size_t queueLimit = 10000;  // messages waiting for each destination
};

enum class OptionsResult { Run, Help, Error };

// Reads the configuration file named by --config first, then the other switches, which win.
// On Error, `error` says why.
OptionsResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error);

extern const char* const kServiceUsage;

}  // namespace logservice
