// Case folding of UTF-16 text for searches that ignore case, the same on every system and toolkit.
#pragma once
#include <string>
#include <string_view>

// The character a case-blind comparison uses for `c`: its small letter, where it has one in Latin
// (ASCII, Latin-1, Latin Extended-A), Greek (final sigma as sigma) and Cyrillic (Ё as ё); any
// other character stands for itself.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
// True when `text` contains `foldedNeedle`, which is already folded, case ignored. An empty needle
// is found everywhere.
bool ContainsFolded(std::u16string_view text, std::u16string_view foldedNeedle);
