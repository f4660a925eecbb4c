// The log window's context menu as data: its commands in their order, with captions and keys,
// for each toolkit to build its own menu from.
#pragma once
#include <string>
#include <vector>

enum class TLogCommand {
    Copy,
    SelectAll,
    Find,
    FindNext,
    // Checkable: the view does not follow new lines while checked.
    Pause,
    // Checkable, one per message type (Index): lines of the type are shown while checked.
    ShowType,
    // Checkable, one per message group (Index): lines of the group are shown while checked.
    ShowGroup,
    SaveAsText,
    Clear,
};

// A key of a command, given by its Windows virtual-key number ('A'..'Z', VkF1 + n for Fn), with
// Ctrl or without; Key 0 is none. Toolkits map it to their own keys.
struct TMenuKey {
    static constexpr int VkF1 = 0x70;
    bool Ctrl = false;
    int Key = 0;
    bool Empty() const { return Key == 0; }
    friend bool operator==(const TMenuKey&, const TMenuKey&) = default;
};

struct TLogMenuItem {
    enum TKind { Command, Separator, Submenu };
    TKind Kind = Command;
    TLogCommand Id = TLogCommand::Copy;
    // The type or group of ShowType and ShowGroup.
    int Index = 0;
    std::u16string Caption;
    // Works wherever the window's line view has the focus, with the menu shown or not.
    TMenuKey Key;
    bool Checkable = false;
    // A submenu's items.
    std::vector<TLogMenuItem> Items;
};

// The whole menu, top to bottom.
const std::vector<TLogMenuItem>& LogWindowMenu();
