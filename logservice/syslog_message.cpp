// Syslog records made from what the log service's clients say.
#include "syslog_message.h"

#include <ctime>
#include <cstdio>
#include <unistd.h>

#include "base/unGlobals.h"

namespace logservice {
namespace {

// The blank (32) and DEL (127) fail. So do bytes from 0x80 up, whether char is signed (they turn
// negative) or unsigned (they exceed 126).
bool IsPrintUsAscii(char c) { return c >= 33 && c <= 126; }

// Works byte by byte and swaps one for one, so the result is never longer than limit. A UTF-8
// letter of two bytes becomes two underscores.
std::string PrintUsAscii(const std::string& text, size_t limit) {
    if (text.empty()) return "-";
    std::string out;
    for (char c : text.substr(0, limit)) out += IsPrintUsAscii(c) ? c : '_';
    return out;
}

// PARAM-VALUE: '"', '\' and ']' are escaped; the rest is UTF-8 as it is.
void AppendParamValue(std::string& out, const std::string& value) {
    // Going bytewise is enough for UTF-8: the three escaped characters are ASCII and never occur
    // inside a multibyte sequence.
    for (char c : value) {
        if (c == '"' || c == '\\' || c == ']') out += '\\';
        out += c;
    }
}

// SD-NAME: printable US-ASCII except '=', ' ', ']', '"', at most 32 characters.
std::string SdName(const std::string& name) {
    std::string out;
    for (char c : name.substr(0, 32)) out += IsPrintUsAscii(c) && c != '=' && c != ']' && c != '"' ? c : '_';
    // A name may not be empty in front of the equals sign, so it gets a placeholder.
    return out.empty() ? "_" : out;
}

std::string Timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder. With
    // micros = -1, seconds 0 and fraction -1 become seconds -1 and fraction 999999.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    long offset = local.tm_gmtoff / 60;
    // The sign is taken before the offset is made positive, so that hours and minutes both print
    // without one: -12600 seconds give -210 minutes, then "-03:30".
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, fraction, sign,
                  offset / 60, offset % 60);
    return text;
}

// RFC 3164's TIMESTAMP: the month by its English name and the day padded with a blank.
std::string LocalTimestamp(std::chrono::system_clock::time_point time) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

// The severity must stay within 0 to 7, or it would spill into the facility. With facility 1, an
// error gives 11, a warning 12 and information 14.
int Pri(int severity) { return kSyslogFacility * 8 + severity; }

}  // namespace

int SeverityOfType(int type) {
    switch (type) {
        case ltError: return 3;
        case ltWarning: return 4;
        default: return 6;
    }
}

std::string GroupText(int group) {
    // A null code marks a group outside the vocabulary; it must be tested before a std::string is
    // built from it.
    const char* code = GroupCode(group);
    return code ? std::string(code) : std::to_string(group);
}

std::string TypeText(int type) {
    switch (type) {
        case ltNone: return "NONE";
        case ltError: return "ERROR";
        case ltWarning: return "WARNING";
        case ltInformation: return "INFO";
        default: return std::to_string(type);
    }
}

std::string LocalHostName() {
    // One byte more than gethostname is told of stays zero, so the name is terminated even if it
    // was truncated.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "-";
    return PrintUsAscii(name, 255);
}

std::string AppNameOf(const std::string& name) { return PrintUsAscii(name, 48); }

std::string TagOf(const std::string& name) {
    std::string tag = PrintUsAscii(name, 48);
    // Runs after the general replacement and keeps the length: "a/b[1]" becomes "a_b_1_".
    for (char& c : tag)
        if (c == ':' || c == '[' || c == ']' || c == '/') c = '_';
    return tag;
}

std::string FormatSyslog(const SyslogEntry& entry, const std::string& hostName) {
    std::string out = "<" + std::to_string(Pri(entry.severity)) + ">1 ";
    out += Timestamp(entry.time);
    out += ' ';
    // The host name goes in as given, so the caller passes one already made fit, as LocalHostName
    // returns it.
    out += hostName.empty() ? std::string("-") : hostName;
    out += ' ';
    out += AppNameOf(entry.appName);
    out += ' ';
    out += entry.procId.empty() ? std::string("-") : PrintUsAscii(entry.procId, 128);
    out += ' ';
    out += entry.msgId.empty() ? std::string("-") : PrintUsAscii(entry.msgId, 32);
    out += ' ';
    if (entry.params.empty()) {
        out += '-';
    } else {
        // All parameters share one element, in the order given and with duplicates kept, each
        // preceded by a blank.
        out += '[';
        out += kStructuredDataId;
        for (const auto& [name, value] : entry.params) {
            out += ' ';
            out += SdName(name);
            out += "=\"";
            AppendParamValue(out, value);
            out += '"';
        }
        out += ']';
    }
    // Without text the record ends after the structured data, with no trailing blank.
    if (!entry.text.empty()) {
        out += ' ';
        // The text comes last and unshortened. CutToFit and SyslogSender::Push trim from the end,
        // so the header fields in front are the last to suffer.
        out += entry.text;
    }
    return out;
}

std::string FormatLocalSyslog(const SyslogEntry& entry) {
    std::string out = "<" + std::to_string(Pri(entry.severity)) + ">";
    out += LocalTimestamp(entry.time);
    out += ' ';
    out += TagOf(entry.appName);
    // Without a process id the brackets go too, leaving "TAG: text".
    if (!entry.procId.empty()) {
        out += '[';
        out += PrintUsAscii(entry.procId, 20);
        out += ']';
    }
    out += ": ";
    // The entry's msgId, like its params, is not carried in this form.
    out += entry.text;
    return out;
}

std::string FormatRecord(const SyslogEntry& entry, SyslogForm form, const std::string& hostName) {
    // The local form ignores hostName.
    return form == SyslogForm::Local ? FormatLocalSyslog(entry) : FormatSyslog(entry, hostName);
}

}  // namespace logservice
