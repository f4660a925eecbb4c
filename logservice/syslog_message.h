// Syslog records made from what the log service's clients say: RFC 5424 for collectors over the
// network, and the form local syslog daemons read by default for the local socket.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace logservice {

// Facility "user" (1): the service relays what ordinary user programs say; local0..local7 are left
// to the site's own uses.
constexpr int kSyslogFacility = 1;

// The SD-ID of our structured data. 32473 is the private enterprise number that RFC 5424 and
// RFC 5612 set aside for examples and documentation.
inline constexpr const char* kStructuredDataId = "ze@32473";

// Syslog severity of a log type: error 3, warning 4, information 6. Type none (the controller's
// "init", "run ms=..." and "die") is routine chatter and gets information (6) as well, and so does
// any value outside the vocabulary.
int SeverityOfType(int type);

// The group's code ("Gen", "DB", "Sys", ...) or, outside the vocabulary, its number.
std::string GroupText(int group);
// "NONE", "ERROR", "WARNING", "INFO" or, outside the vocabulary, the number.
std::string TypeText(int type);

// One message. Texts are UTF-8.
struct SyslogEntry {
    int severity = 6;
    std::chrono::system_clock::time_point time;
    std::string appName;  // made fit for APP-NAME by FormatSyslog
    std::string procId;   // the sender's process id; empty: the nil value
    std::string msgId;
    std::vector<std::pair<std::string, std::string>> params;  // of our one SD element; none: nil
    std::string text;
};

// TAG of the local form: printable US-ASCII without blanks and without ':', '[', ']' and '/' (which
// end a program name for rsyslog and journald), at most 48 characters; anything else becomes "_",
// an empty name "-".
std::string TagOf(const std::string& name);

// The host name as HOSTNAME: printable US-ASCII, at most 255 characters, "-" when unknown.
std::string LocalHostName();

// APP-NAME: printable US-ASCII without blanks, at most 48 characters. Anything else becomes "_";
// an empty name becomes "-".
std::string AppNameOf(const std::string& name);

// PRI VERSION SP TIMESTAMP SP HOSTNAME SP APP-NAME SP PROCID SP MSGID SP STRUCTURED-DATA [SP MSG].
// The timestamp is local time with microseconds and the zone's offset; MSG is UTF-8 without a
// byte-order mark (collectors keep a BOM as part of the text).
std::string FormatSyslog(const SyslogEntry& entry, const std::string& hostName);

// PRI TIMESTAMP SP TAG ["[" PROCID "]"] ":" SP MSG, as syslog(3) and logger(1) write to /dev/log:
// a stock rsyslog or journald reads the tag as the program name and the process id as the
// sender's, where they would read an RFC 5424 record whole as the message. The timestamp is local
// time, "Mmm dd hh:mm:ss" with English month names whatever the locale. The local daemon adds
// the host name; structured data has no place here.
std::string FormatLocalSyslog(const SyslogEntry& entry);

// Which of the two a destination takes.
enum class SyslogForm { Rfc5424, Local };
std::string FormatRecord(const SyslogEntry& entry, SyslogForm form, const std::string& hostName);

}  // namespace logservice
