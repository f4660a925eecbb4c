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
    std::string forwardScheme;  // "tcp", "relp" or "relp+tls"
    // For relp+tls: the CA file the collector's certificate must verify against, our own
    // certificate and key for a collector that asks for one, and the name the collector's
    // certificate must carry (the host of the address when not given).
    std::string tlsCa;
    std::string tlsCert;
    std::string tlsKey;
    std::string tlsName;
    size_t queueLimit = 10000;  // messages waiting for each destination
    size_t queueBytes = 4 << 20;  // and their bytes
};

enum class OptionsResult { Run, Help, Version, Error };

// Reads the configuration file named by --config first, then the other switches, which win.
// On Error, `error` says why.
OptionsResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error);

extern const char* const kServiceUsage;
// "ulm-logsystem (ZE_Dadadi) VERSION", with a line feed.
extern const char* const kServiceVersion;

}  // namespace logservice
