// The lines ulm-logsystem writes for its clients' calls, when it writes lines instead of sending
// messages: tab-separated fields, UTF-8, one line per call.
#pragma once
#include <string>
#include <vector>

namespace logservice {

// The fields joined by tabs and ended by a line feed, in UTF-8. Backslash, tab, carriage return and
// line feed inside a field are written as \\, \t, \r and \n; a lone surrogate becomes U+FFFD.
std::string LogLine(const std::vector<std::u16string>& fields);

}  // namespace logservice
