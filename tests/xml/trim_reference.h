// The trimming passes exactly as the file format describes them (erasing from the front, pass after
// pass), to hold the bound-based TrimText against in tests and in the fuzz target.
#pragma once
#include <string>

#include "xml/unXmlText.h"

namespace xmltest {

inline std::u16string TrimLiterally(std::u16string s, TTrimFlags flags) {
    for (;;) {
        if (s.empty()) return s;
        bool changed = false;
        if (flags & TrimLeading) {
            while (!s.empty() && s.front() == u' ') {
                s.erase(0, 1);
                changed = true;
            }
            if (s.empty()) return s;
        }
        if (flags & TrimTrailing) {
            while (!s.empty() && s.back() == u' ') {
                s.pop_back();
                changed = true;
            }
            if (s.empty()) return s;
        }
        if (flags & CollapseBlanks) {
            size_t p;
            while ((p = s.find(u"  ")) != std::u16string::npos) s.erase(p, 1);
        }
        if (s.size() >= 2 && s.compare(0, 2, u"\r\n") == 0) {
            s.erase(0, 2);
            changed = true;
        }
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, u"\r\n") == 0) {
            s.erase(s.size() - 2);
            changed = true;
        }
        if (!changed) return s;
    }
}

}  // namespace xmltest
