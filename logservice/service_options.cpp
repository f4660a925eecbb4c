// What ulm-logsystem is told on its command line and in its configuration file.
#include "service_options.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace logservice {

const char* const kServiceUsage =
    "usage: ulm-logsystem [--stdout] [--syslog-socket PATH] [--forward tcp://HOST:PORT] [--queue N]\n"
    "                     [--config FILE] [--help]\n"
    "Serves the ULM_LogSystem roles on the session bus and writes what its clients say to the local\n"
    "syslog as RFC 5424 messages.\n"
    "  --stdout              write one tab-separated line per call to standard output instead of\n"
    "                        the local syslog\n"
    "  --syslog-socket PATH  the local syslog's datagram socket (default /dev/log)\n"
    "  --forward tcp://HOST:PORT\n"
    "                        also send every message to a collector over TCP (RFC 6587 octet\n"
    "                        counting); IPv6 addresses in brackets\n"
    "  --queue N             messages kept for each destination while it cannot take them\n"
    "                        (default 10000); more are dropped and counted\n"
    "  --config FILE         read key=value lines (forward, syslog-socket, stdout, queue; '#' starts\n"
    "                        a comment); switches on the command line win\n";

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "tcp://host:port", "tcp://[v6]:port"; an empty value forwards nothing.
bool ParseForward(const std::string& value, ServiceOptions& options, std::string& error) {
    if (value.empty()) {
        options.forwardHost.clear();
        options.forwardPort.clear();
        return true;
    }
    const std::string scheme = "tcp://";
    error = "not a forward address (tcp://HOST:PORT): " + value;
    if (value.compare(0, scheme.size(), scheme) != 0) return false;
    const std::string rest = value.substr(scheme.size());
    std::string host;
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || rest.compare(close + 1, 1, ":") != 0) return false;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // An IPv6 address needs its brackets: which colon would end it?
        const size_t colon = rest.find(':');
        if (colon == std::string::npos || colon != rest.rfind(':')) return false;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("/[] ") != std::string::npos || port.empty() || port.size() > 5)
        return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return false;
    options.forwardHost = host;
    options.forwardPort = std::to_string(number);
    error.clear();
    return true;
}

bool ParseQueue(const std::string& value, ServiceOptions& options, std::string& error) {
    error = "not a queue length (1 or more): " + value;
    if (value.empty() || value.size() > 9) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number < 1) return false;
    options.queueLimit = static_cast<size_t>(number);
    error.clear();
    return true;
}

bool ParseBool(const std::string& value, bool& out) {
    if (value == "yes" || value == "true" || value == "on" || value == "1") {
        out = true;
        return true;
    }
    if (value == "no" || value == "false" || value == "off" || value == "0") {
        out = false;
        return true;
    }
    return false;
}

bool ApplySetting(const std::string& key, const std::string& value, ServiceOptions& options, std::string& error) {
    if (key == "forward") return ParseForward(value, options, error);
    if (key == "queue") return ParseQueue(value, options, error);
    if (key == "syslog-socket") {
        if (value.empty()) {
            error = "an empty syslog socket path";
            return false;
        }
        options.syslogSocket = value;
        return true;
    }
    if (key == "stdout") {
        if (ParseBool(value, options.toStdout)) return true;
        error = "stdout takes yes or no: " + value;
        return false;
    }
    error = "unknown setting: " + key;
    return false;
}

bool ReadConfigFile(const std::string& path, ServiceOptions& options, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        const size_t equals = text.find('=');
        std::string why = "not a key=value line";
        if (equals == std::string::npos ||
            !ApplySetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), options, why)) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

OptionsResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error) {
    // (key, value) in the order given; the file's settings go first whatever its place.
    std::vector<std::pair<std::string, std::string>> switches;
    std::string config;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return OptionsResult::Help;
        if (arg == "--stdout") {
            switches.emplace_back("stdout", "yes");
            continue;
        }
        std::string value;
        bool hasValue = false;
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        if (arg != "--config" && arg != "--forward" && arg != "--syslog-socket" && arg != "--queue") {
            error = "unknown switch: " + std::string(argv[i]);
            return OptionsResult::Error;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return OptionsResult::Error;
            }
            value = argv[++i];
        }
        if (arg == "--config")
            config = value;
        else
            switches.emplace_back(arg.substr(2), value);
    }
    if (!config.empty() && !ReadConfigFile(config, options, error)) return OptionsResult::Error;
    for (const auto& [key, value] : switches)
        if (!ApplySetting(key, value, options, error)) return OptionsResult::Error;
    return OptionsResult::Run;
}

}  // namespace logservice
