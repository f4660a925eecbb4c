// The text-file form of a window line.
#include "ui/logwindow/unLogWindowLine.h"

#include <algorithm>
#include <string_view>

#include "logging/unLogDocuments.h"
#include "platform/codepage.h"

std::string TLogWindowLine::FileLineText() const {
    // The file has the group's code where the window has "[T] code: " in front of the message.
    std::string message;
    if (const char* code = GroupCode(Group)) {
        message = code;
        message += ": ";
    } else if (Group >= 0) {
        message = ": ";
    }
    message += platform::ToAnsi(std::u16string_view(Text).substr(std::min(MessageStart, Text.size())));
    return LogFileLineText(Type, message, Time);
}
