// Two configuration documents of different sizes, the old and the new contents of a file in the
// tests that stop a save part-way (xml_save_tool and the tests that run it).
#pragma once
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "xml/unXml.h"

namespace xmltest {

// The name that xml_save_tool asks for (access) right before it saves, to mark that moment in a
// trace of its system calls.
inline constexpr const char* kSaveBegins = "(xml_save_tool: the save begins)";

// Variant 1 or 2: a few thousand settings, the second variant's values about twice as long and
// fewer, so that the old and new file differ all through and in size.
inline std::unique_ptr<TNordXmlDocument1> SaveVariant(int variant) {
    auto doc = std::make_unique<TNordXmlDocument1>();
    const int count = variant == 1 ? 4000 : 3000;
    for (int i = 0; i < count; ++i) {
        const std::u16string name = u"Setting" + platform::FromAnsi(std::to_string(i));
        const std::string text = variant == 1 ? "old " + std::to_string(i)
                                              : "new, a longer value " + std::to_string(i * 7) + " of variant 2";
        doc->Root()->AddChild(name)->SetText(platform::FromAnsi(text));
    }
    return doc;
}

}  // namespace xmltest
