// The texts of the log window's lines.
#include "ui/logwindow/unLogLineText.h"

#include <algorithm>

#include "platform/codepage.h"

namespace {

// Turns a log call into a stamped line for the window. StampedMessageLine composes the "[T] code:
// message" text, finds where the message begins and hands both to StampedLogLine, which puts the
// time in front.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

void AppendDigits(std::u16string& out, int value, int digits) {
    std::u16string part;
    // Digits come lowest first and each goes in front, so 7 in three digits becomes "007".
    for (int i = 0; i < digits; ++i, value /= 10)
        part.insert(part.begin(), static_cast<char16_t>(u'0' + value % 10));
    out += part;
}

std::size_t MessageOffset(const std::u16string& text) {
    // After "[T] code: ", which holds no ": " of its own.
    const std::size_t colon = text.find(u": ");
    // In "[I] Gen: text" the colon is at 7, so the message starts at 9.
    return colon == std::u16string::npos ? 0 : colon + 2;
}

}  // namespace

std::u16string LogWindowTimeText(const platform::LocalDateTime& time) {
    std::u16string out;
    AppendDigits(out, time.minute, 2);
    out += u':';
    AppendDigits(out, time.second, 2);
    out += u':';
    AppendDigits(out, time.millisecond, 3);
    return out;
}

std::u16string LogWindowMessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                    const TArgs& args) {
    const char* letter = TypeCode(type);
    const char* code = GroupCode(group);
    std::u16string line = u"[" + (letter ? Ascii(letter) : u"?") + u"] " + (code ? Ascii(code) : u"?") + u": ";
    std::string text;
    // Formatting runs on 8-bit text; when it fails, the wide format is added without that
    // conversion.
    if (FormatLogText(platform::ToAnsi(format), args, text))
        line += platform::FromAnsi(text);
    else
        line += format;
    return line;
}

TLogWindowLine StampedLogLine(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text,
                              int group, std::size_t messageOffset) {
    TLogWindowLine line;
    line.Type = type;
    line.ID = id;
    line.ParentID = parentID;
    line.Time = platform::NowLocal();
    line.Group = group;
    line.Text = LogWindowTimeText(line.Time);
    line.Text += u' ';
    // The time and its space take 10 characters, so an offset of 9 gives 19; the minimum keeps the
    // start within the line.
    line.MessageStart = line.Text.size() + std::min(messageOffset, text.size());
    line.Text += text;
    return line;
}

TLogWindowLine StampedMessageLine(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                  const TArgs& args) {
    const std::u16string text = LogWindowMessageText(group, type, format, args);
    // ID 0 stays out of the store's ID lookup; parent 0 means the top level.
    return StampedLogLine(type, 0, 0, text, group, MessageOffset(text));
}
