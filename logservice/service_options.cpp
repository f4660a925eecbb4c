// What ulm-logsystem is told on its command line and in its configuration file.
#include "service_options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <gnutls/gnutls.h>

// The build passes the project's version; a build that does not cannot tell it.
#ifndef ZE_VERSION
#define ZE_VERSION "unknown"
#endif

namespace logservice {

// Turns the argument vector and an optional key=value file into one ServiceOptions. Switches are
// first only collected as key and value pairs; the configuration file is then applied, and the
// pairs after it, so a switch overwrites what the file set. Both sources go through ApplySetting
// and so meet the same checks. The TLS settings depend on each other and on the forward address,
// so they are checked together once both sources are in. The first failure ends the work with an
// error text, and the options may by then hold some of the settings.
const char* const kServiceVersion = "ulm-logsystem (ZE_Dadadi) " ZE_VERSION "\n";

// In the order of the manual page and README.
const char* const kServiceUsage =
    "usage: ulm-logsystem [--stdout] [--syslog-socket PATH] [--forward URL]\n"
    "                     [--tls-ca FILE] [--tls-name NAME] [--tls-cert FILE --tls-key FILE]\n"
    "                     [--queue N] [--queue-bytes SIZE] [--config FILE]\n"
    "       ulm-logsystem --help | --version\n"
    "Serves the ULM_LogSystem roles on the session bus and writes what its clients say to the local\n"
    "syslog in the form syslog(3) writes, and to a collector as RFC 5424 messages.\n"
    "  --stdout              write one tab-separated line per call to standard output instead of\n"
    "                        the local syslog\n"
    "  --syslog-socket PATH  the local syslog's datagram socket (default /dev/log)\n"
    "  --forward tcp://HOST:PORT\n"
    "                        also send every message to a collector over TCP (RFC 6587 octet\n"
    "                        counting); IPv6 addresses in brackets; no user name, no path\n"
    "  --forward relp://HOST:PORT\n"
    "                        the same over RELP: the collector confirms every message, and what it\n"
    "                        did not confirm when a connection broke is sent again (and may arrive\n"
    "                        twice; the service says how many at most)\n"
    "  --forward relp+tls://HOST:PORT\n"
    "                        RELP inside TLS; needs --tls-ca\n"
    "  --tls-ca FILE         the CA certificates (PEM) the collector's certificate must verify\n"
    "                        against; a collector whose certificate does not is sent nothing\n"
    "  --tls-name NAME       the name the collector's certificate must carry (default: HOST)\n"
    "  --tls-cert FILE, --tls-key FILE\n"
    "                        our certificate and its key (PEM), for a collector that asks for one\n"
    "  --queue N             messages kept for each destination while it cannot take them\n"
    "                        (default 10000); more are dropped, counted and reported\n"
    "  --queue-bytes SIZE    the bytes those messages may take, with K, M or G for 1024-fold units\n"
    "                        (default 4M, at least 1K); a message larger than that is cut short\n"
    "  --config FILE         read key=value lines (forward, syslog-socket, stdout, queue,\n"
    "                        queue-bytes, tls-ca, tls-name, tls-cert, tls-key; '#' starts a\n"
    "                        comment); switches on the command line win\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "Exit status: 0 when ended by SIGINT, SIGTERM or the end of its bus; 1 when there is no session\n"
    "bus, a name is taken, or the help cannot be written; 2 for a bad option, value or configuration.\n";

namespace {

// The carriage return counts as blank, so a file with CRLF line ends reads like one without.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "tcp://host:port", "tcp://[v6]:port"; an empty value forwards nothing.
bool ParseForward(const std::string& value, ServiceOptions& options, std::string& error) {
    // The scheme keeps its old value here, so an empty host is what marks forwarding as off. An
    // empty --forward= can thus cancel the file's forward line.
    if (value.empty()) {
        options.forwardHost.clear();
        options.forwardPort.clear();
        return true;
    }
    // Set before the checks so that each bare "return false" below already carries a message;
    // success clears it.
    error = "not a forward address (tcp://, relp:// or relp+tls://HOST:PORT): " + value;
    const size_t schemeEnd = value.find("://");
    if (schemeEnd == std::string::npos) return false;
    const std::string scheme = value.substr(0, schemeEnd);
    if (scheme != "tcp" && scheme != "relp" && scheme != "relp+tls") return false;
    const std::string rest = value.substr(schemeEnd + 3);
    // Accepted here, either would only show when the first message is sent.
    if (rest.find('@') != std::string::npos) {
        error = "a forward address takes no user name: " + value;
        return false;
    }
    if (rest.find_first_of("/?#") != std::string::npos) {
        error = "a forward address takes no path: " + value;
        return false;
    }
    std::string host;
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        // For "[::1]:601" the bracket closes at 4, the colon stands at 5, the host is the 3
        // characters from 1 and the port starts at 6. With nothing after the bracket, compare sees
        // an empty string and the address is refused.
        if (close == std::string::npos || rest.compare(close + 1, 1, ":") != 0) return false;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // An IPv6 address needs its brackets: which colon would end it?
        const size_t colon = rest.find(':');
        // The first and the last colon must be the same one, so "::1:601" is refused, not split at
        // a guess.
        if (colon == std::string::npos || colon != rest.rfind(':')) return false;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("/[] ") != std::string::npos || port.empty() || port.size() > 5)
        return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    // At most five digits get here, so the value is at most 99999 and strtol cannot overflow; the
    // range check does the rest.
    const long number = std::strtol(port.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return false;
    // The options change only after the last check, so a refused address leaves the earlier one
    // whole. Writing the number back drops leading zeros: "00514" becomes "514".
    options.forwardHost = host;
    options.forwardPort = std::to_string(number);
    options.forwardScheme = scheme;
    error.clear();
    return true;
}

bool ParseQueue(const std::string& value, ServiceOptions& options, std::string& error) {
    error = "not a queue length (1 or more): " + value;
    // Nine digits give at most 999999999, which fits even a 32-bit long. The digit loop also
    // refuses signs and blanks, which strtol would accept.
    if (value.empty() || value.size() > 9) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number < 1) return false;
    options.queueLimit = static_cast<size_t>(number);
    error.clear();
    return true;
}

// A byte count with an optional K, M or G (1024, 1024², 1024³).
bool ParseQueueBytes(const std::string& value, ServiceOptions& options, std::string& error) {
    error = "not a queue size (1K or more, as 65536, 512K, 4M or 1G): " + value;
    std::string digits = value;
    size_t unit = 1;
    if (!digits.empty()) {
        switch (digits.back()) {
            case 'k': case 'K': unit = size_t(1) << 10; break;
            case 'm': case 'M': unit = size_t(1) << 20; break;
            case 'g': case 'G': unit = size_t(1) << 30; break;
        }
        // Only a known suffix is taken off. In "4T" the letter stays and fails the digit test, and
        // "K" alone leaves no digits and is refused as well.
        if (unit != 1) digits.pop_back();
    }
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    // "4M" gives 4 * 1048576 = 4194304.
    const size_t bytes = static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10)) * unit;
    // The minimum applies to the product, so "1K" and "1024" pass while "1023" does not.
    if (bytes < 1024) return false;
    options.queueBytes = bytes;
    error.clear();
    return true;
}

// Words match exactly, in lower case. For anything else `out` keeps its value and the caller words
// the error.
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

// Keys come without leading dashes, from the file and from switches alike. A repeated key simply
// overwrites, so the last one wins. "config" is no key here, so a configuration file cannot name
// another one.
bool ApplySetting(const std::string& key, const std::string& value, ServiceOptions& options, std::string& error) {
    if (key == "forward") return ParseForward(value, options, error);
    if (key == "queue") return ParseQueue(value, options, error);
    if (key == "queue-bytes") return ParseQueueBytes(value, options, error);
    if (key == "tls-ca" || key == "tls-cert" || key == "tls-key" || key == "tls-name") {
        // The outer test admits four keys, so the last branch can only be tls-name. An empty value
        // is accepted and clears the field, which lets a switch undo a line of the file; whether
        // the files can be used is left to CheckTls.
        std::string& field = key == "tls-ca"     ? options.tlsCa
                             : key == "tls-cert" ? options.tlsCert
                             : key == "tls-key"  ? options.tlsKey
                                                 : options.tlsName;
        field = value;
        return true;
    }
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

// Settings are applied line by line, so those above a bad line are already in `options` when this
// returns false.
bool ReadConfigFile(const std::string& path, ServiceOptions& options, std::string& error) {
    // A folder opens like a file and reads as empty: the service would run with no settings.
    std::error_code ec;
    // With `ec` a missing path gives false instead of an exception, and the open below reports it.
    if (std::filesystem::is_directory(path, ec)) {
        error = "the configuration file " + path + " is a folder";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    std::string line;
    // The count goes up in the loop header, so lines skipped by "continue" are counted too and the
    // number in an error matches the file.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = Trim(line);
        // A '#' starts a comment only as the first character of the trimmed line; later in a line
        // it belongs to the value.
        if (text.empty() || text[0] == '#') continue;
        // The first '=' splits, so a value may contain more of them. "queue = 500" gives "queue"
        // and "500", as both sides are trimmed.
        const size_t equals = text.find('=');
        std::string why = "not a key=value line";
        if (equals == std::string::npos ||
            !ApplySetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), options, why)) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // getline ends the loop at the end of the file and on a read error alike; without this test a
    // file read halfway would pass as complete.
    if (in.bad()) {
        error = "cannot read the configuration file " + path;
        return false;
    }
    return true;
}

// Why `path`, named by --`setting`, cannot be used as a file: it is missing, a folder or something
// else that is not a regular file, or cannot be read. Empty when it can.
std::string FileProblem(const std::string& setting, const std::string& path) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "cannot read " + path + " (--" + setting + "): no such file";
    if (std::filesystem::is_directory(status)) return "--" + setting + " " + path + " is a folder, not a file";
    // This must come before the trial open: opening a named pipe for reading would wait until
    // someone writes to it.
    if (!std::filesystem::is_regular_file(status)) return "--" + setting + " " + path + " is not a regular file";
    if (!std::ifstream(path)) return "cannot read " + path + " (--" + setting + ")";
    return std::string();
}

// Whether GnuTLS takes the files as the TLS link will hand them over: the CA file must hold at
// least one certificate, and the certificate and key must load as a pair (PEM both).
bool LoadTlsFiles(const ServiceOptions& options, std::string& error) {
    // The credentials serve only as a trial and are freed at the end. `error` must be empty on
    // entry, since the result is read from it.
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS) {
        error = "GnuTLS could not start";
        return false;
    }
    const int certificates =
        gnutls_certificate_set_x509_trust_file(credentials, options.tlsCa.c_str(), GNUTLS_X509_FMT_PEM);
    // The call returns how many certificates it loaded, or a negative error code. Zero is a
    // failure too, but has no GnuTLS text to add.
    if (certificates <= 0) {
        error = "the CA file " + options.tlsCa + " (--tls-ca) holds no PEM certificate" +
                (certificates < 0 ? std::string(": ") + gnutls_strerror(certificates) : std::string());
    } else if (!options.tlsCert.empty()) {
        const int loaded = gnutls_certificate_set_x509_key_file(credentials, options.tlsCert.c_str(),
                                                                options.tlsKey.c_str(), GNUTLS_X509_FMT_PEM);
        if (loaded < 0)
            error = "the certificate " + options.tlsCert + " (--tls-cert) and key " + options.tlsKey +
                    " (--tls-key) cannot be used: " + gnutls_strerror(loaded);
    }
    gnutls_certificate_free_credentials(credentials);
    return error.empty();
}

// A TLS setting without a TLS link would let a user believe the forwarding is encrypted; TLS files
// that cannot work would only show when the first message waits.
bool CheckTls(ServiceOptions& options, std::string& error) {
    // The host is tested as well because an empty forward value clears it but leaves the scheme at
    // "relp+tls".
    const bool tls = options.forwardScheme == "relp+tls" && !options.forwardHost.empty();
    if (!tls) {
        if (options.tlsCa.empty() && options.tlsCert.empty() && options.tlsKey.empty() && options.tlsName.empty())
            return true;
        error = "the tls-ca, tls-cert, tls-key and tls-name settings are for --forward relp+tls://HOST:PORT";
        return false;
    }
    if (options.tlsCa.empty()) {
        error = "relp+tls:// needs the CA file that the collector's certificate is checked against (--tls-ca)";
        return false;
    }
    // True when exactly one of the two is set.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    const std::pair<const char*, const std::string*> files[] = {
        {"tls-ca", &options.tlsCa}, {"tls-cert", &options.tlsCert}, {"tls-key", &options.tlsKey}};
    for (const auto& [setting, path] : files) {
        if (path->empty()) continue;
        // Assigned for each path in use, and the CA path is never empty here, so `error` is empty
        // after the loop, as LoadTlsFiles needs.
        error = FileProblem(setting, *path);
        if (!error.empty()) return false;
    }
    if (!LoadTlsFiles(options, error)) return false;
    // Filled in last, when no later setting can change the host. The host has already lost any
    // IPv6 brackets.
    if (options.tlsName.empty()) options.tlsName = options.forwardHost;
    return true;
}

}  // namespace

// Help and version return as soon as they are met, before the file is read or a value is checked:
// "--queue x --help" prints the help. An unknown option before them still fails first.
OptionsResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error) {
    // (key, value) in the order given; the file's settings go first whatever its place.
    std::vector<std::pair<std::string, std::string>> switches;
    // Only the last --config counts, and an empty one reads no file.
    std::string config;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return OptionsResult::Help;
        if (arg == "--version") return OptionsResult::Version;
        if (arg == "--stdout") {
            switches.emplace_back("stdout", "yes");
            continue;
        }
        std::string value;
        // Tells "--forward=", which gives an empty value, from "--forward", which takes the next
        // argument.
        bool hasValue = false;
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        // These names without their dashes must be keys that ApplySetting knows; a new setting
        // needs an entry in both places. "--stdout=yes" ends here as unknown, since that switch
        // takes no value.
        if (arg != "--config" && arg != "--forward" && arg != "--syslog-socket" && arg != "--queue" &&
            arg != "--queue-bytes" &&
            arg != "--tls-ca" && arg != "--tls-cert" && arg != "--tls-key" && arg != "--tls-name") {
            error = "unknown option " + std::string(argv[i]);
            return OptionsResult::Error;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return OptionsResult::Error;
            }
            // The next argument is taken whatever it looks like: in "--queue --stdout" the value
            // is "--stdout", which ParseQueue later refuses.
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
    if (!CheckTls(options, error)) return OptionsResult::Error;
    return OptionsResult::Run;
}

}  // namespace logservice
