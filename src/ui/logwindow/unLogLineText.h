// The texts of the log window's lines: the time in front, the message line, a stamped line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unGlobals.h"
#include "platform/clock.h"
#include "ui/logwindow/unLogWindowLine.h"

// Minutes, seconds and milliseconds: "nn:ss:zzz".
std::u16string LogWindowTimeText(const platform::LocalDateTime& time);
// "[I] Gen: " and the formatted message (the format itself when formatting fails); a group or
// type outside its table shows "?" for its code.
std::u16string LogWindowMessageText(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                    const TArgs& args);
// A line stamped now: "nn:ss:zzz " and `text`, whose message begins `messageOffset` characters in.
TLogWindowLine StampedLogLine(TLogTypeMessage type, int32_t id, int32_t parentID, const std::u16string& text,
                              int group = -1, std::size_t messageOffset = 0);
// A message line of AddToLogW, stamped now.
TLogWindowLine StampedMessageLine(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                  const TArgs& args);
