// A log callback for the XML tests that keeps every message, formatted, with group and type.
#pragma once
#include <string>
#include <vector>

#include "base/unGlobals.h"
#include "test_support.h"

namespace xmltest {

struct LoggedMessage {
    TLogGroupMessage group;
    TLogTypeMessage type;
    std::string text;  // UTF-8
};

class LogRecorder {
public:
    TAddToLog Callback() {
        return [this](TLogGroupMessage g, TLogTypeMessage t, const std::string& format, const TArgs& args) {
            std::string out;
            if (!FormatLogText(format, args, out)) out = "<unformatted> " + format;
            messages.push_back({g, t, testsupport::U8(platform::FromAnsi(out))});
            return true;
        };
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(m.text);
        return texts;
    }
    std::vector<LoggedMessage> messages;
};

}  // namespace xmltest
