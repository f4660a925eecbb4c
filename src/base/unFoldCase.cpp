// Case folding by ranges of the alphabets the program's users write in; one table-free function.
#include "base/unFoldCase.h"

#include <algorithm>

char16_t FoldCase(char16_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
    if (c < 0x100) {
        if (c == 0xB5)
            return 0x3BC;  // the micro sign is Greek mu
        // À..Þ without the multiplication sign ×.
        return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<char16_t>(c + 0x20) : c;
    }
    if (c < 0x180) {
        // Latin Extended-A: capitals and small letters alternate, with a shift of the pairing
        // between İ/ı and ŉ, and Ÿ whose small letter is ÿ in Latin-1.
        if (c == 0x178)
            return 0xFF;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddCapitals)
            return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    }
    if (c >= 0x370 && c < 0x400) {
        // Greek capitals, with the accented ones that lie apart.
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
            return static_cast<char16_t>(c + 0x20);
        switch (c) {
            case 0x386: return 0x3AC;
            case 0x388: case 0x389: case 0x38A: return static_cast<char16_t>(c + 0x25);
            case 0x38C: return 0x3CC;
            case 0x38E: case 0x38F: return static_cast<char16_t>(c + 0x3F);
            case 0x3C2: return 0x3C3;  // final sigma
            default: return c;
        }
    }
    if (c >= 0x400 && c < 0x530) {
        if (c <= 0x40F)
            return static_cast<char16_t>(c + 0x50);  // Ѐ..Џ, Ё among them
        if (c <= 0x42F)
            return static_cast<char16_t>(c + 0x20);  // А..Я
        if (c < 0x460)
            return c;
        // Historic and national letters: capital and small letter side by side.
        if (c == 0x4C0)
            return 0x4CF;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
            return (c & 1) ? c : static_cast<char16_t>(c + 1);
        if (c >= 0x4C1 && c <= 0x4CE)
            return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    }
    return c;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return FoldCase(c); });
    return out;
}

bool ContainsFolded(std::u16string_view text, std::u16string_view foldedNeedle) {
    if (foldedNeedle.empty())
        return true;
    if (text.size() < foldedNeedle.size())
        return false;
    // Compared in place: no folded copy of every line searched.
    const char16_t first = foldedNeedle.front();
    const std::size_t last = text.size() - foldedNeedle.size();
    for (std::size_t at = 0; at <= last; ++at) {
        if (FoldCase(text[at]) != first)
            continue;
        std::size_t i = 1;
        while (i < foldedNeedle.size() && FoldCase(text[at + i]) == foldedNeedle[i])
            ++i;
        if (i == foldedNeedle.size())
            return true;
    }
    return false;
}
