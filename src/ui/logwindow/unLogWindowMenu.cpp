// The log window's context menu.
#include "ui/logwindow/unLogWindowMenu.h"

#include "base/unGlobals.h"

namespace {

// Builds the context menu once, as a tree of plain data items, and gives callers a shared constant
// reference to it. MakeMenu turns the type and group tables into two lists of checkable items,
// then moves them into the submenus of a fixed list. The helpers fill in what each kind of item
// uses and leave the rest at the defaults of TLogMenuItem.
std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

TLogMenuItem Item(TLogCommand id, std::u16string caption, TMenuKey key = {}, bool checkable = false, int index = 0) {
    TLogMenuItem item;
    item.Id = id;
    item.Index = index;
    item.Caption = std::move(caption);
    item.Key = key;
    item.Checkable = checkable;
    return item;
}

TLogMenuItem Separator() {
    TLogMenuItem item;
    item.Kind = TLogMenuItem::Separator;
    return item;
}

TLogMenuItem Submenu(std::u16string caption, std::vector<TLogMenuItem> items) {
    TLogMenuItem item;
    item.Kind = TLogMenuItem::Submenu;
    item.Caption = std::move(caption);
    item.Items = std::move(items);
    return item;
}

std::vector<TLogMenuItem> MakeMenu() {
    std::vector<TLogMenuItem> types, groups;
    // Items of one list share a command, so Index alone tells them apart; it is the position in
    // both the code and the name table, whose orders must therefore agree.
    for (int type = 0; type < LogTypeCount; ++type)
        types.push_back(Item(TLogCommand::ShowType,
                             u"[" + Ascii(LogTypeCodes[type]) + u"] " + std::u16string(LogTypeNames[type]), {}, true,
                             type));
    for (int group = 0; group < LogGroupCount; ++group)
        groups.push_back(Item(TLogCommand::ShowGroup,
                              Ascii(LogGroupCodes[group]) + u" " + std::u16string(LogGroupNames[group]), {}, true,
                              group));
    // Find next has the key VkF1 + 2, that is 0x70 + 2 = 0x72 or F3, without Ctrl.
    return {
        Item(TLogCommand::Copy, u"Копировать", {true, 'C'}),
        Item(TLogCommand::SelectAll, u"Выделить все", {true, 'A'}),
        Separator(),
        Item(TLogCommand::Find, u"Найти...", {true, 'F'}),
        Item(TLogCommand::FindNext, u"Найти далее", {false, TMenuKey::VkF1 + 2}),
        Separator(),
        Item(TLogCommand::Pause, u"Не прокручивать к новым", {}, true),
        Submenu(u"Типы", std::move(types)),
        Submenu(u"Группы", std::move(groups)),
        Separator(),
        Item(TLogCommand::SaveAsText, u"Сохранить как текст..."),
        Item(TLogCommand::Clear, u"Очистить"),
    };
}

}  // namespace

// Built on the first call; the reference stays good until static objects are destroyed.
const std::vector<TLogMenuItem>& LogWindowMenu() {
    static const std::vector<TLogMenuItem> menu = MakeMenu();
    return menu;
}
