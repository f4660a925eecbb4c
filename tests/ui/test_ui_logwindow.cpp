// The log window's logic without a toolkit: lines and their store, filter, find, texts, save,
// command entry and menu, over a fake view.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/unFoldCase.h"
#include "logging/unLogDocuments.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "test_support.h"
#include "ui/logwindow/unLogLineText.h"
#include "ui_logwindow_fakes.h"

namespace {
using namespace uilog;

// Folds one text for each alphabet, with the characters next to the letter ranges as a guard: @,
// [, ` and { border on the ASCII letters, and × and ÷ lie among the Latin-1 ones, and all of them
// must stay. Some letters fold out of their own block: µ becomes the Greek μ, Ÿ becomes ÿ. The
// final ς becomes σ, so both forms of sigma match.
TEST(FoldCase, FoldsTheAlphabetsOfTheProgramsUsers) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"ABC xyz 09 @[`{", "abc xyz 09 @[`{"},
        {"ÀÉÎÕÜÞ ×÷ ß ÿ µ", "àéîõüþ ×÷ ß ÿ μ"},
        {"ĀĞŁŃŒŠŸŽ", "āğłńœšÿž"},
        {"АБВГДЕЁЖЗИЙ ЯЭЮ Ѐ Џ", "абвгдеёжзий яэю ѐ џ"},
        {"ЇЄІЎЂ Ѣ Ґ Ӂ", "їєіўђ ѣ ґ ӂ"},
        {"ΑΒΓΔ ΣΩ ΆΈΉΊΌΎΏ ς", "αβγδ σω άέήίόύώ σ"},
        {"日本 ✓", "日本 ✓"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::Utf16ToUtf8(FoldCase(platform::Utf8ToUtf16(c.text))), c.folded);
    }
    // The text is given as it is and folded during the search, while the part looked for must
    // already be folded by the caller.
    EXPECT_TRUE(ContainsFolded(u"Инициализация ЁЛКИ", FoldCase(u"ёлки")));
    EXPECT_TRUE(ContainsFolded(u"abc", u""));
    EXPECT_FALSE(ContainsFolded(u"ab", u"abc"));
    // Folding evens out case, not spelling: е and ё stay different letters.
    EXPECT_FALSE(ContainsFolded(u"Ешь", FoldCase(u"ёшь")));
}

TEST_F(LogWindowLogic, TemplateFormAndItsImages) {
    const TFormLayout& form = TfmShablon::Layout();
    EXPECT_EQ(form.Name, u"fmShablon");
    EXPECT_EQ(form.Caption, u"fmShablon");
    EXPECT_EQ(form.Bounds, (TBounds{213, 106, 495, 304}));
    EXPECT_EQ(form.Font, (TFormFont{u"MS Sans Serif", -11}));

    // The colour of the square in each image, by image index. The same index is what ImageIndex
    // gives for a line's type.
    const uint32_t squares[5] = {0xC6C6C6, 0x0000FF, 0x00FF00, 0xFF00FF, 0xFF0000};
    const std::vector<TRunImage> images = TfmShablon::MakeRunImages();
    ASSERT_EQ(images.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(images[i].Width, 16);
        ASSERT_EQ(images[i].Height, 16);
        ASSERT_EQ(images[i].Pixels.size(), 256u);
        // Wrong pixels are counted, so a broken image gives one failure with a number instead of
        // up to 256 messages.
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The square covers 4 to 11 in both directions, both ends included: 8 by 8, or 64
                // of the 256 pixels. The other 192 must be white.
                const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
                wrong += images[i].Pixel(x, y) != (inside ? squares[i] : 0xFFFFFFu);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(LogWindowLogic, LaidOutAsAStripAtTheBottomOfTheScreenAndHidden) {
    FakeWindow window;
    // On a screen 1024 high the strip begins at 824 and is 170 high, so it ends at 994, 30 above
    // the lower edge.
    EXPECT_EQ(window.view->bounds, (TBounds{0, 1024 - 200, 1280, 170}));
    EXPECT_EQ(window.view->caption, u"Сообщения программы");
    EXPECT_FALSE(window->Visible()) << "the window waits for Show";
    EXPECT_EQ(window.view->attached, 1);
    // The view reports back to the form through this pointer, so it must be the form that owns the
    // view.
    EXPECT_EQ(window.view->controller, window.form.get());
    window->Show();
    EXPECT_TRUE(window.view->visible);
    window->Hide();
    EXPECT_FALSE(window.view->visible);

    // Without a screen the template's place stays the view's own.
    FakeParts parts;
    TLogWindowParts made = parts.Make();
    // Set before the form is built, because the form places itself while it is being constructed;
    // afterwards the change would come too late to matter.
    parts.view->hasScreen = false;
    parts.view->bounds = {1, 2, 3, 4};
    TFormLog alone(std::move(made.View), made.Thread, std::move(made.Timer));
    EXPECT_EQ(parts.view->bounds, (TBounds{1, 2, 3, 4}));

    bool gone = false;
    // The flag lives in the test, because the view cannot be asked any more once it is destroyed.
    window.view->destroyed = &gone;
    EXPECT_EQ(window.view->detached, 0);
    window.form.reset();
    EXPECT_TRUE(gone) << "the window owns its view";
}

TEST_F(LogWindowLogic, MessageLinesWithTheirCodesAndImages) {
    // Group and type are plain ints so that the table can also hold values that no message has,
    // such as 12 or 255; they are cast at the call.
    struct Case {
        int group, type;
        std::u16string format;
        TArgs args;
        const char* body;
        int image;
    };
    // The image follows the type alone: 2 for none, 3 for a warning, 4 for an error, and -1, no
    // image, for information. The group changes just the code in the text.
    const Case cases[] = {
        {lgNone, ltNone, u"run ms=%d", LogArgs(32), "[N] Non: run ms=32", 2},
        {lgSystem, ltError, u"сбой %s", LogArgs("мотора"), "[E] Sys: сбой мотора", 4},
        {lgDataBase, ltWarning, u"%d rows", LogArgs(3), "[W] DB: 3 rows", 3},
        {lgGeneral, ltInformation, u"Инициализация управления роботом", {},
         "[I] Gen: Инициализация управления роботом", -1},
        // A format its arguments do not fit still gives a line, with the format itself.
        {lgGeneral, ltError, u"file %s", {}, "[E] Gen: file %s", 4},
        {lgUser, ltNone, u"%d", LogArgs("text"), "[N] Usr: %d", 2},
        // Outside the tables: "?" for the code, and no image for an unknown type.
        {12, ltWarning, u"odd group", {}, "[W] ?: odd group", 3},
        {lgKey, 9, u"odd type", {}, "[?] Key: odd type", -1},
        {255, 255, u"both", {}, "[?] ?: both", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new window for each case, so the line under test is the first entry and stands in row
        // 0.
        FakeWindow window;
        EXPECT_EQ(window->AddToLogW(static_cast<TLogGroupMessage>(c.group), static_cast<TLogTypeMessage>(c.type),
                                    c.format, c.args),
                  1);
        ASSERT_EQ(TopLevelCount(*window), 1u);
        ASSERT_EQ(window->FEntries.size(), 1u);
        TLogLine* line = TopLevel(*window, 0);
        // A message added this way has the ID 0; IDs of its own come with AddEntry.
        EXPECT_EQ(window->FEntries[0].ID, 0);
        EXPECT_EQ(window->FEntries[0].Node, line);
        EXPECT_EQ(Body(line), c.body);
        EXPECT_EQ(TFormLog::ImageIndex(line->Type), c.image);
    }
}

TEST_F(LogWindowLogic, TimeIsMinutesSecondsMilliseconds) {
    platform::LocalDateTime t;
    // The hour is set to show that it is dropped. The other parts are filled up with zeros to 2, 2
    // and 3 digits, so 5, 7 and 9 give 05:07:009. The text is thus nine characters long, which
    // other tests here rely on when they cut the time off a line.
    t.hour = 13, t.minute = 5, t.second = 7, t.millisecond = 9;
    EXPECT_EQ(TFormLog::TimeText(t), u"05:07:009");
    t.minute = 59, t.second = 0, t.millisecond = 999;
    EXPECT_EQ(TFormLog::TimeText(t), u"59:00:999");
}

TEST_F(LogWindowLogic, NewestFirstAndParentLookup) {
    FakeWindow window;
    TFormLog& form = *window;
    // After the type come the line's own ID and the ID of its parent. No entry here has the ID 0,
    // so a parent of 0 puts the line on top.
    TLogLine* first = form.AddEntry(ltNone, 1, 0, u"first");
    TLogLine* second = form.AddEntry(ltNone, 2, 0, u"second");
    TLogLine* twin = form.AddEntry(ltNone, 1, 0, u"twin of first");
    EXPECT_EQ(TopLevelBodies(form), (std::vector<std::string>{"twin of first", "second", "first"}));

    // The earliest entry with the ID is the parent; children are newest first too.
    TLogLine* a = form.AddEntry(ltError, 3, 1, u"child a");
    TLogLine* b = form.AddEntry(ltWarning, 4, 1, u"child b");
    EXPECT_EQ(a->Parent, first);
    EXPECT_EQ(Child(form, first, 0), b);
    EXPECT_EQ(Child(form, first, 1), a);
    // b came later and took row 0 under the same parent, which moved a down to row 1.
    EXPECT_EQ(form.Store().RowOf(*a), 1u);
    // The twin has the same ID 1 but was added later, so it gets none of the children.
    EXPECT_EQ(form.Store().RowCount(twin), 0u);
    // A grandchild through a child's ID.
    EXPECT_EQ(form.AddEntry(ltNone, 5, 4, u"grandchild")->Parent, b);

    // No entry with that ID, or only the new entry itself: top level.
    TLogLine* orphan = form.AddEntry(ltNone, 6, 77, u"orphan");
    // The ID is looked up among the entries that were there before, so a line that names itself
    // finds nothing and cannot become its own parent.
    TLogLine* self = form.AddEntry(ltNone, 8, 8, u"own parent");
    EXPECT_EQ(orphan->Parent, nullptr);
    EXPECT_EQ(self->Parent, nullptr);
    EXPECT_EQ(TopLevel(form, 0), self);
    EXPECT_EQ(TopLevel(form, 1), orphan);
    EXPECT_EQ(form.Store().RowOf(*orphan), 1u);
    EXPECT_EQ(second->Parent, nullptr);
    // The entries are kept in the order of arrival whatever their place in the tree: eight lines
    // were added, and a, a child, was the fourth, so it has index 3.
    EXPECT_EQ(form.FEntries.size(), 8u);
    EXPECT_EQ(form.FEntries[3].Node, a);
}

TEST_F(LogWindowLogic, OverTheCapTheOldestLinesGo) {
    FakeWindow window;
    TFormLog& form = *window;
    // Fills the window to exactly its cap of 10001 lines with the IDs 1 to 10001; none is dropped
    // yet, and the next line is the first to push one out.
    for (int i = 0; i < 10001; ++i)
        form.AddEntry(ltNone, i + 1, 0, u"line " + platform::FromAnsi(std::to_string(i + 1)));
    EXPECT_EQ(form.FEntries.size(), 10001u);
    EXPECT_EQ(TopLevelCount(form), 10001u);

    // The oldest line, ID 1, makes room; its parent ID 1 is gone with it, so it goes on top.
    TLogLine* last = form.AddEntry(ltError, 20000, 1, u"last");
    EXPECT_EQ(form.FEntries.size(), 10001u);
    ASSERT_EQ(TopLevelCount(form), 10001u);
    EXPECT_EQ(TopLevel(form, 0), last);
    EXPECT_EQ(last->Parent, nullptr);
    EXPECT_EQ(Body(TopLevel(form, 1)), "line 10001");
    EXPECT_EQ(Body(TopLevel(form, 10000)), "line 2");
    EXPECT_EQ(form.FEntries.front().ID, 2);
    EXPECT_EQ(form.FEntries.back().Node, last);
    // A line under a parent makes room first too, then finds its parent among what is left.
    TLogLine* line3 = TopLevel(form, 9999);
    ASSERT_EQ(Body(line3), "line 3");
    EXPECT_EQ(form.AddEntry(ltNone, 20001, 3, u"under line 3")->Parent, line3);
    EXPECT_EQ(form.FEntries.size(), 10001u);
    EXPECT_EQ(form.FEntries.front().Node, line3);
}

// What a view hears, one word a change.
class RecordingObserver : public TLogLineObserver {
public:
    // The end of a change is noted with a slash, so the list also shows that each change was
    // closed before the next one was opened.
    std::vector<std::string> heard;
    void BeginInsertTop(std::size_t count) override { heard.push_back("top " + std::to_string(count)); }
    void EndInsertTop() override { heard.push_back("/top"); }
    void BeginInsertChild(const TLogLine& parent) override { heard.push_back("child of " + Body(&parent)); }
    void EndInsertChild() override { heard.push_back("/child"); }
    void BeginRemoveOldest(std::size_t first, std::size_t last) override {
        // The numbers are top-level rows as they stand before the removal, both ends included.
        heard.push_back("remove " + std::to_string(first) + ".." + std::to_string(last));
    }
    void EndRemoveOldest() override { heard.push_back("/remove"); }
    void BeginReset() override { heard.push_back("reset"); }
    void EndReset() override { heard.push_back("/reset"); }
};

TEST_F(LogWindowLogic, TheStoreAnnouncesABatchAsFewChanges) {
    // Room for five lines, children included, so that the first batch fills the store exactly.
    TLogLineStore store(5);
    RecordingObserver view;
    store.SetObserver(&view);
    auto line = [](int32_t id, int32_t parent, const char16_t* text) { return StampedLogLine(ltNone, id, parent, text); };
    std::vector<TLogWindowLine> batch = {line(1, 0, u"a"), line(2, 0, u"b"), line(3, 1, u"under a"),
                                         line(4, 0, u"c"), line(5, 0, u"d")};
    store.Append(batch);
    // Neighbouring top-level lines are announced together: a and b make one insertion, the child
    // under a breaks the run, and c and d make another. Five lines thus reach the view as three
    // changes.
    EXPECT_EQ(view.heard, (std::vector<std::string>{"top 2", "/top", "child of a", "/child", "top 2", "/top"}));

    // Three more: the oldest top-level line goes with its child, then one more, as one removal.
    view.heard.clear();
    batch = {line(6, 0, u"e"), line(7, 0, u"f"), line(8, 0, u"g")};
    store.Append(batch);
    // The rows were d, c, b, a, with a in row 3. Three places are needed: a and its child give
    // two, b the third, so rows 2 to 3 go in one step. The removal is announced before the
    // insertion, so its rows still count without the new lines.
    EXPECT_EQ(view.heard, (std::vector<std::string>{"remove 2..3", "/remove", "top 3", "/top"}));
    EXPECT_EQ(store.Entries().size(), 5u);

    // A number taken for a line tells afterwards whether its top-level line is still there.
    const uint64_t oldest = store.RootNumber(*store.Line(nullptr, 4));
    const uint64_t newest = store.RootNumber(*store.Line(nullptr, 0));
    batch = {line(9, 0, u"h")};
    store.Append(batch);
    EXPECT_FALSE(store.HoldsRoot(oldest));
    EXPECT_TRUE(store.HoldsRoot(newest));

    view.heard.clear();
    store.Clear();
    EXPECT_EQ(view.heard, (std::vector<std::string>{"reset", "/reset"}));
    // Asked by number and not by pointer, because the line itself is gone after a clear.
    EXPECT_FALSE(store.HoldsRoot(newest)) << "numbers are not used again after a clear";
    EXPECT_EQ(store.RowCount(nullptr), 0u);
    // A row that does not exist gives null, not an error.
    EXPECT_EQ(store.Line(nullptr, 0), nullptr);
}

TEST_F(LogWindowLogic, EnterAddsTheEchoLineAndCallsOnCommand) {
    struct Case {
        const char16_t* entered;
        int key;
        bool ctrl;
        bool adds;
    };
    // The key, the absence of Ctrl and a text that is not empty must all come together; each of
    // the last three cases breaks one of these conditions.
    const Case cases[] = {
        {u"go", LogKeyEnter, false, true},
        {u"go", LogKeyEnter, true, false},
        {u"", LogKeyEnter, false, false},
        {u"go", 'A', false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.entered) + " key " + std::to_string(c.key) + (c.ctrl ? " ctrl" : ""));
        FakeWindow window;
        std::vector<std::u16string> commands;
        // Collects what the receiver is given: the text as typed, without the wording of the echo
        // line.
        window->OnCommand = [&](const std::u16string& text) {
            commands.push_back(text);
            return WordTrue;
        };
        window.view->commandText = c.entered;
        window->CommandKeyDown(c.key, c.ctrl);
        if (c.adds) {
            ASSERT_EQ(TopLevelCount(*window), 1u);
            EXPECT_EQ(Body(TopLevel(*window, 0)), "[I] Non: Команда \"go\"");
            // The echo is an information line, and that type has no image.
            EXPECT_EQ(TFormLog::ImageIndex(TopLevel(*window, 0)->Type), -1);
            EXPECT_EQ(commands, std::vector<std::u16string>{u"go"});
        } else {
            EXPECT_EQ(TopLevelCount(*window), 0u);
            EXPECT_TRUE(commands.empty());
        }
    }
}

TEST_F(LogWindowLogic, FailureInsideOnCommandIsSwallowed) {
    FakeWindow window;
    // The receiver fails on purpose. The exception must not get out of the key handler, and the
    // echo line must be there in spite of it.
    window->OnCommand = [](const std::u16string&) -> WordBool { throw std::runtime_error("receiver broke"); };
    window.view->commandText = u"стоп";
    EXPECT_NO_THROW(window->CommandKeyDown(LogKeyEnter, false));
    ASSERT_EQ(TopLevelCount(*window), 1u);
    EXPECT_EQ(Body(TopLevel(*window, 0)), "[I] Non: Команда \"стоп\"");
    // Without a receiver the line is still added.
    window->OnCommand = nullptr;
    window->CommandKeyDown(LogKeyEnter, false);
    // The text was still in the entry field after the first Enter, since an empty field would have
    // added no second line.
    EXPECT_EQ(TopLevelCount(*window), 2u);
}

TEST_F(LogWindowLogic, TheMenuHasItsCommandsCaptionsAndKeys) {
    // The menu as one row for each entry, in the order shown. For separators and submenus the id
    // is a filler, which is why it is compared for commands alone. The items field is the number
    // of entries in a submenu, one for each type or group.
    struct Row {
        int kind;
        TLogCommand id;
        const char* caption;
        TMenuKey key;
        bool checkable;
        std::size_t items;
    };
    using I = TLogMenuItem;
    const Row rows[] = {
        {I::Command, TLogCommand::Copy, "Копировать", {true, 'C'}, false, 0},
        {I::Command, TLogCommand::SelectAll, "Выделить все", {true, 'A'}, false, 0},
        {I::Separator, TLogCommand::Copy, "", {}, false, 0},
        {I::Command, TLogCommand::Find, "Найти...", {true, 'F'}, false, 0},
        {I::Command, TLogCommand::FindNext, "Найти далее", {false, TMenuKey::VkF1 + 2}, false, 0},
        {I::Separator, TLogCommand::Copy, "", {}, false, 0},
        {I::Command, TLogCommand::Pause, "Не прокручивать к новым", {}, true, 0},
        {I::Submenu, TLogCommand::Copy, "Типы", {}, false, LogTypeCount},
        {I::Submenu, TLogCommand::Copy, "Группы", {}, false, LogGroupCount},
        {I::Separator, TLogCommand::Copy, "", {}, false, 0},
        {I::Command, TLogCommand::SaveAsText, "Сохранить как текст...", {}, false, 0},
        {I::Command, TLogCommand::Clear, "Очистить", {}, false, 0},
    };
    const std::vector<TLogMenuItem>& menu = LogWindowMenu();
    // Stops the test on a different size, because the loop below indexes the table with the menu's
    // own positions.
    ASSERT_EQ(menu.size(), std::size(rows));
    for (std::size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(rows[i].caption);
        EXPECT_EQ(menu[i].Kind, rows[i].kind);
        if (menu[i].Kind == I::Command) {
            EXPECT_EQ(menu[i].Id, rows[i].id);
        }
        EXPECT_EQ(platform::Utf16ToUtf8(menu[i].Caption), rows[i].caption);
        EXPECT_EQ(menu[i].Key, rows[i].key);
        EXPECT_EQ(menu[i].Checkable, rows[i].checkable);
        EXPECT_EQ(menu[i].Items.size(), rows[i].items);
    }
    // Rows 7 and 8 are the submenus for types and groups. An item's position equals the value of
    // its type or group, and Index carries the same value, which is what the command is called
    // with.
    const TLogMenuItem& error = menu[7].Items[ltError];
    EXPECT_EQ(error.Id, TLogCommand::ShowType);
    EXPECT_EQ(error.Index, ltError);
    EXPECT_TRUE(error.Checkable);
    // The caption begins with the same code that stands at the front of a message line, so the
    // user can match the two.
    EXPECT_EQ(error.Caption, u"[E] " + std::u16string(LogTypeNames[ltError]));
    const TLogMenuItem& system = menu[8].Items[lgSystem];
    EXPECT_EQ(system.Id, TLogCommand::ShowGroup);
    EXPECT_EQ(system.Index, lgSystem);
    // Groups show their short code without brackets, as in the message lines.
    EXPECT_EQ(system.Caption, u"Sys " + std::u16string(LogGroupNames[lgSystem]));
}

struct Message {
    int group, type;
    const char16_t* format;
};
// Information, the single blank of ltNone, an error, and a group outside the table.
const Message kMessages[] = {
    {lgGeneral, ltInformation, u"запуск"},
    {lgNone, ltNone, u"run ms=32"},
    {lgSystem, ltError, u"сбой мотора"},
    {12, ltWarning, u"odd group"},
};

// The lines the text log file holds for kMessages, without their line ends.
std::vector<std::string> FileLines(const testsupport::TempDir& dir) {
    // The log object is still alive when its file is read below, so the result depends on each
    // line having reached the file by the time the call returns.
    TLogFileText file(dir / "window.log");
    for (const Message& m : kMessages)
        file.AddToLogW(static_cast<TLogGroupMessage>(m.group), static_cast<TLogTypeMessage>(m.type), m.format, {});
    std::vector<std::string> lines;
    const std::string text = testsupport::ReadFile(dir / "window.log");
    // Takes the text up to each CR LF. A last piece without a line end would be left out, so a
    // missing line end shows as a wrong number of lines.
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Sends the same messages in the same order as FileLines does, so entry i of the window belongs to
// line i of the file.
void AddMessages(TFormLog& form) {
    for (const Message& m : kMessages)
        form.AddToLogW(static_cast<TLogGroupMessage>(m.group), static_cast<TLogTypeMessage>(m.type), m.format, {});
}

// "yyyy.mm.dd hh:nn:ss:zzz" is the stamp; after it the line must be the file's, and its "nn:ss:zzz"
// the window line's own time.
void ExpectFileForm(const std::string& copied, const std::string& fileLine, const TLogLine* node) {
    // The stamp is 23 characters long: 10 for the date, a blank, and 12 for the time. The line
    // must be longer than that, or there would be no message to compare.
    ASSERT_GT(copied.size(), 23u) << copied;
    // The file and the window were filled at different moments, so their stamps may differ; the
    // comparison begins behind them.
    EXPECT_EQ(copied.substr(23), fileLine.substr(23));
    // Minutes begin at position 14, behind the date, the blank and "hh:", and run for nine
    // characters to the end of the milliseconds. The window line starts with the same nine, so the
    // copy has to carry the time of the line and not the time of copying.
    EXPECT_EQ(copied.substr(14, 9), platform::Utf16ToUtf8(node->Text.substr(0, 9))) << copied;
    EXPECT_EQ(copied[4], '.');
    EXPECT_EQ(copied[10], ' ');
}

TEST_F(LogWindowLogic, CopyPutsTheSelectedLinesInTheTextFilesFormOldestFirst) {
    testsupport::TempDir dir;
    const std::vector<std::string> file = FileLines(dir);
    ASSERT_EQ(file.size(), 4u);
    FakeWindow window;
    AddMessages(*window);

    // Fills the view's selection, which the next step turns round; the copied text must come out
    // oldest first whatever order the view uses.
    window->Command(TLogCommand::SelectAll);
    // The view hands the selection over in its own order.
    std::reverse(window.view->selected.begin(), window.view->selected.end());
    window->Command(TLogCommand::Copy);
    const std::string copied = platform::Utf16ToUtf8(window.view->clipboard);
    std::vector<std::string> lines;
    // On the clipboard a line ends with a single line feed, while the file uses CR LF.
    for (std::size_t at = 0, end; (end = copied.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(copied.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << copied;
    EXPECT_EQ(copied.back(), '\n') << "every line ends with a line end";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectFileForm(lines[i], file[i], window->FEntries[i].Node);
    }

    // Only what is selected: the newest line.
    window.view->selected = {TopLevel(*window, 0)};
    window->CopySelection();
    const std::string one = platform::Utf16ToUtf8(window.view->clipboard);
    ASSERT_EQ(std::count(one.begin(), one.end(), '\n'), 1) << one;
    // The line end is cut off, because the lines of the file were collected without theirs.
    ExpectFileForm(one.substr(0, one.size() - 1), file[3], window->FEntries[3].Node);

    // Nothing selected: the clipboard is left alone.
    window.view->selected.clear();
    // Counting the calls tells an untouched clipboard from one that was set to the same or to an
    // empty text.
    const int sets = window.view->clipboardSets;
    window->CopySelection();
    EXPECT_EQ(window.view->clipboardSets, sets);
}

TEST_F(LogWindowLogic, SaveAsTextWritesTheShownLinesInTheCodePage) {
    // Set before either text is written, so that the log file and the saved file are in the same
    // code page and can be compared byte by byte.
    platform::SetAnsiCodePage("CP1251");
    testsupport::TempDir dir;
    const std::vector<std::string> file = FileLines(dir);
    ASSERT_EQ(file.size(), 4u);
    FakeWindow window;
    AddMessages(*window);
    std::vector<std::u16string> boxes;
    // The hook holds a reference to boxes, so it is removed at the end of the test, before boxes
    // goes out of scope.
    platform::SetMessageBoxHook([&](const std::u16string&, const std::u16string& text) { boxes.push_back(text); });

    // The fake view gives this name back in place of a save dialog. The same answer serves for
    // both saves below.
    window.view->saveAnswer = platform::FromAnsi(dir / "saved.txt");
    window->Command(TLogCommand::SaveAsText);
    std::string saved = testsupport::ReadFile(dir / "saved.txt");
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::size_t end = saved.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(saved.substr(at, end - at).substr(23), file[i].substr(23));
        at = end + 2;
    }
    // The position behind the fourth line is the end of the file, so nothing was written after the
    // last line end.
    EXPECT_EQ(at, saved.size());
    EXPECT_NE(saved.find("\xF1\xE1\xEE\xE9"), std::string::npos) << "\"сбой\" in Windows-1251";

    // Hidden lines are not saved; the window keeps them.
    window->SetTypeShown(ltError, false);
    window->Command(TLogCommand::SaveAsText);
    saved = testsupport::ReadFile(dir / "saved.txt");
    EXPECT_EQ(saved.find("\xF1\xE1\xEE\xE9"), std::string::npos);
    // Three line ends, not seven: the second save replaced the file from the first one. The error
    // is the line that is missing.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);
    EXPECT_EQ(window->FEntries.size(), 4u);
    EXPECT_TRUE(boxes.empty());

    // A file that cannot be written is said in the message box, and nothing else happens.
    window.view->saveAnswer = platform::FromAnsi(dir / testsupport::Native("missing/saved.txt"));
    window->Command(TLogCommand::SaveAsText);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(platform::FromAnsi(testsupport::Native("missing/saved.txt"))), std::u16string::npos);
    // The folder is not created to make the name work, and no file is left behind.
    EXPECT_FALSE(platform::FileExists(dir / testsupport::Native("missing/saved.txt")));
    // No name (the dialog cancelled): nothing at all.
    window.view->saveAnswer.clear();
    window->Command(TLogCommand::SaveAsText);
    // Still the one box from the failed save; cancelling is not a failure and is not reported.
    EXPECT_EQ(boxes.size(), 1u);
    platform::SetMessageBoxHook(nullptr);
}

TEST_F(LogWindowLogic, SaveAsTextAsksInTheDocumentsFolderWithTheTxtSuffix) {
    FakeWindow window;
    // The folder comes from the view, so the request must carry this value unchanged.
    window.view->documents = u"/home/u/Документы";
    window->SaveAsTextClick();
    ASSERT_EQ(window.view->saveRequests.size(), 1u);
    const TSaveFileRequest& asked = window.view->saveRequests[0];
    EXPECT_EQ(asked.Caption, u"Сохранить сообщения");
    EXPECT_EQ(asked.Folder, u"/home/u/Документы");
    // The suffix is given without a dot, the patterns below with "*." in front.
    EXPECT_EQ(asked.DefaultSuffix, u"txt");
    ASSERT_EQ(asked.Filters.size(), 2u);
    EXPECT_EQ(asked.Filters[0].Name, u"Текст");
    EXPECT_EQ(asked.Filters[0].Patterns, (std::vector<std::u16string>{u"*.txt", u"*.log"}));
    EXPECT_EQ(asked.Filters[1].Name, u"Все файлы");
    EXPECT_EQ(asked.Filters[1].Patterns, std::vector<std::u16string>{u"*"});
}

TEST_F(LogWindowLogic, ClearFromTheMenuEmptiesTheWindow) {
    FakeWindow window;
    AddMessages(*window);
    window->Command(TLogCommand::Clear);
    EXPECT_EQ(TopLevelCount(*window), 0u);
    EXPECT_TRUE(window->FEntries.empty());
    // On an empty window nothing happens; new lines start a fresh list.
    window->NClearClick();
    // Its ID 1 and its place in row 0 do not depend on what the window held before the clear.
    TLogLine* fresh = window->AddEntry(ltNone, 1, 0, u"fresh");
    EXPECT_EQ(TopLevel(*window, 0), fresh);
    EXPECT_EQ(window->FEntries.size(), 1u);
}

TEST_F(LogWindowLogic, FilterHidesLinesByTypeAndGroupAndKeepsThem) {
    // Types and groups to hide, and the top-level lines that must then be left. Both filters apply
    // together: in the last case the warning goes by its type and the error by its group, so
    // "entry" and "i" remain.
    struct Case {
        std::vector<int> hiddenTypes, hiddenGroups;
        std::vector<std::string> shown;
    };
    // Newest first: a child of the entry, the entry without a group, the warning, the error, the
    // information line.
    const Case cases[] = {
        {{}, {}, {"entry", "[W] Gen: w", "[E] Sys: e", "[I] Gen: i"}},
        {{ltError}, {}, {"entry", "[W] Gen: w", "[I] Gen: i"}},
        {{ltError, ltInformation}, {}, {"entry", "[W] Gen: w"}},
        {{}, {lgGeneral}, {"entry", "[E] Sys: e"}},
        {{ltWarning}, {lgSystem}, {"entry", "[I] Gen: i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        FakeWindow window;
        TFormLog& form = *window;
        form.AddToLogW(lgGeneral, ltInformation, u"i", {});
        form.AddToLogW(lgSystem, ltError, u"e", {});
        form.AddToLogW(lgGeneral, ltWarning, u"w", {});
        // Added without a group, so no group filter can hide it; its type is none, which no case
        // here hides.
        form.AddEntry(ltNone, 1, 0, u"entry");
        TLogLine* child = form.AddEntry(ltError, 2, 1, u"child");
        for (int type : c.hiddenTypes)
            form.Command(TLogCommand::ShowType, type, false);
        for (int group : c.hiddenGroups)
            form.Command(TLogCommand::ShowGroup, group, false);
        std::vector<std::string> shown;
        // The rows are walked in the store, which still holds the hidden lines, and the filter is
        // asked about each of them.
        for (std::size_t row = 0; row < TopLevelCount(form); ++row)
            if (form.Filter().Shown(TopLevel(form, row)))
                shown.push_back(Body(TopLevel(form, row)));
        EXPECT_EQ(shown, c.shown);
        // The filter judges the child by its own type, not by its parent: it is hidden when errors
        // are, while the parent above it stays.
        EXPECT_EQ(form.Filter().Shown(child), form.Filter().TypeShown(ltError));
        EXPECT_EQ(form.FEntries.size(), 5u) << "hidden lines stay in the window";
        // The view is told whether anything is hidden at all; in the first case nothing is, so it
        // must not be filtering.
        EXPECT_EQ(window.view->filtering, !c.hiddenTypes.empty() || !c.hiddenGroups.empty());
        for (int type : c.hiddenTypes) {
            EXPECT_FALSE(form.CommandChecked(TLogCommand::ShowType, type));
            // The check mark shown by the view must follow as well, not just the state the form
            // reports.
            EXPECT_FALSE(window.view->checks.at({TLogCommand::ShowType, type}));
        }

        // Shown again, every line is there, and the view no longer filters.
        for (int type : c.hiddenTypes)
            form.SetTypeShown(static_cast<TLogTypeMessage>(type), true);
        for (int group : c.hiddenGroups)
            form.SetGroupShown(static_cast<TLogGroupMessage>(group), true);
        EXPECT_FALSE(form.Filter().Filtering());
        EXPECT_FALSE(window.view->filtering);
        EXPECT_TRUE(form.CommandChecked(TLogCommand::ShowGroup, lgSystem));
    }
    // A line outside the tables, or without a group, is never hidden for that reason.
    TLogLineFilter filter;
    // LogTypeCount is one past the last type. A value outside the table is refused with false and
    // changes nothing, so the filter stays off.
    EXPECT_FALSE(filter.SetTypeShown(LogTypeCount, false));
    EXPECT_FALSE(filter.SetGroupShown(-1, false));
    EXPECT_FALSE(filter.Filtering());
    EXPECT_TRUE(filter.TypeShown(9));
    EXPECT_TRUE(filter.GroupShown(-1));
}

TEST_F(LogWindowLogic, FindGoesDownTheRowsAsShownAndRoundToTheTop) {
    FakeWindow window;
    TFormLog& form = *window;
    // From the top the rows will read parent, "ёЛКА two", "beta", "Ёлка one", since the newest
    // comes first; under the parent "other child" stands above "ёлка child".
    form.AddToLogW(lgGeneral, ltInformation, u"Ёлка one", {});
    form.AddToLogW(lgGeneral, ltWarning, u"beta", {});
    form.AddToLogW(lgGeneral, ltInformation, u"ёЛКА two", {});
    TLogLine* parent = form.AddEntry(ltNone, 1, 0, u"parent");
    form.AddEntry(ltNone, 2, 1, u"ёлка child");
    form.AddEntry(ltNone, 3, 1, u"other child");
    // Gives the current line without its time, or "none" as long as nothing was found.
    auto found = [&] { return window.view->current ? Body(window.view->current) : std::string("none"); };

    // From the top, case ignored; a collapsed line's children are not looked into.
    EXPECT_TRUE(form.Find(u"ЁЛКА"));
    EXPECT_EQ(found(), "[I] Gen: ёЛКА two");
    form.Command(TLogCommand::FindNext);
    EXPECT_EQ(found(), "[I] Gen: Ёлка one");
    form.Command(TLogCommand::FindNext);
    EXPECT_EQ(found(), "[I] Gen: ёЛКА two") << "round to the top";

    // From here on the parent's children take part, in the rows right below it.
    window.view->expanded.insert(parent);
    form.FindNext();
    // The search goes on from "ёЛКА two", passes "beta" and reaches the last row. The next step
    // starts again at the top and, with the parent open, meets "ёлка child" before "ёЛКА two".
    EXPECT_EQ(found(), "[I] Gen: Ёлка one");
    form.FindNext();
    EXPECT_EQ(found(), "ёлка child");
    // Lines hidden by the filter are passed over, and so is what lies under them.
    form.SetTypeShown(ltInformation, false);
    EXPECT_TRUE(form.FindNext()) << "round to the line it began at, the only match shown";
    EXPECT_EQ(found(), "ёлка child");
    form.SetTypeShown(ltNone, false);
    // The parent and both children have the type none, so all of them are hidden now and "child"
    // is found nowhere.
    EXPECT_FALSE(form.Find(u"child"));
    form.SetTypeShown(ltNone, true);
    form.SetTypeShown(ltInformation, true);

    // Nothing matches: the current line stays; the time in front is searched too.
    EXPECT_FALSE(form.Find(u"gamma"));
    EXPECT_EQ(found(), "ёлка child");
    // The first nine characters of a line are its time, so at least this entry matches.
    EXPECT_TRUE(form.Find(form.FEntries[0].Node->Text.substr(0, 9)));
    // An empty text finds nothing here, although ContainsFolded says that it is part of any text.
    EXPECT_FALSE(form.Find(u""));

    // The text to find is asked with the last one given.
    window.view->textAnswer = u"beta";
    form.Command(TLogCommand::Find);
    EXPECT_EQ(found(), "[W] Gen: beta");
    // No answer stands for a cancelled question: the current line stays. The question is noted as
    // caption, label and preset text, and the preset is the "beta" given before.
    window.view->textAnswer.reset();
    form.FindClick();
    EXPECT_EQ(window.view->textQuestions.back(), u"Найти|Текст:|beta");
    EXPECT_EQ(found(), "[W] Gen: beta");
}

TEST_F(LogWindowLogic, FindNextBringsTheMatchIntoView) {
    FakeWindow window;
    for (int n = 0; n < 300; ++n)
        window->AddToLogW(lgNone, ltNone, u"line %d", LogArgs(n));
    // Adding the lines may have moved the view; cleared, the list holds nothing but what the
    // search causes.
    window.view->scrolledTo.clear();
    ASSERT_TRUE(window->Find(u"line 7"));
    // "line 299" is not it; the first from the top is "line 79".
    ASSERT_EQ(Body(window.view->current), "[N] Non: line 79");
    // A single scroll for the match, and one that brings it into view instead of putting it at a
    // fixed place.
    ASSERT_EQ(window.view->scrolledTo.size(), 1u);
    EXPECT_EQ(window.view->scrolledTo[0].first, window.view->current);
    EXPECT_EQ(window.view->scrolledTo[0].second, TLogWindowView::EnsureVisible);
}

TEST_F(LogWindowLogic, OnlyALineThatIsShownTakesTheViewToTheTop) {
    FakeWindow window;
    TFormLog& form = *window;
    for (int n = 0; n < 50; ++n)
        form.AddToLogW(lgGeneral, ltInformation, u"info %d", LogArgs(n));
    // Lines of the type none are hidden from here on, which is the type of both lines added below.
    form.SetTypeShown(ltNone, false);
    // The user scrolled down.
    const TLogLine* reading = TopLevel(form, 20);
    window.view->top = reading;
    // Filling the window has already scrolled it, so the count is compared with this value and not
    // with zero.
    const int scrolls = window.view->scrollsToTop;

    form.AddToLogW(lgNone, ltNone, u"hidden", {});
    form.AddEntry(ltNone, 0, 0, u"hidden too");
    EXPECT_EQ(window.view->scrollsToTop, scrolls) << "a hidden line leaves the view where it is";
    EXPECT_EQ(window.view->top, reading);

    form.AddToLogW(lgGeneral, ltInformation, u"shown", {});
    // Exactly one more: the two hidden lines did not leave a scroll waiting that is made up for
    // now.
    EXPECT_EQ(window.view->scrollsToTop, scrolls + 1);
    EXPECT_EQ(Body(window.view->top), "[I] Gen: shown");
}

TEST_F(LogWindowLogic, PauseKeepsTheRowShownAtTheTop) {
    FakeWindow window;
    TFormLog& form = *window;
    // A small cap, so that few lines fill the store: 60 before the pause and 40 during it make
    // exactly 100, and none is pushed out until the line after them.
    form.Store().SetCapacity(100);
    for (int n = 0; n < 60; ++n)
        form.AddToLogW(lgNone, ltNone, u"before %d", LogArgs(n));
    const TLogLine* reading = TopLevel(form, 30);
    window.view->top = reading;

    // The last argument is the new state of the check mark, so this turns the pause on; the middle
    // one is not needed for this command.
    form.Command(TLogCommand::Pause, 0, true);
    EXPECT_TRUE(form.Paused());
    EXPECT_TRUE(window.view->checks.at({TLogCommand::Pause, 0}));
    const int scrolls = window.view->scrollsToTop;
    for (int n = 0; n < 40; ++n)
        form.AddToLogW(lgNone, ltNone, u"storm %d", LogArgs(n));
    // Forty lines went in above it, so the line moved from row 30 to row 70; the view has to
    // follow the line and not the row number.
    EXPECT_EQ(window.view->top, reading);
    EXPECT_EQ(window.view->scrollsToTop, scrolls);
    EXPECT_EQ(Body(TopLevel(form, 0)), "[N] Non: storm 39") << "the lines went in all the same";

    // A row pushed out over the cap is not scrolled to.
    window.view->top = TopLevel(form, 99);
    // Row 99 is the oldest line, "before 0", which the next message pushes out. With the list
    // empty, a scroll to a line that no longer exists would show.
    window.view->scrolledTo.clear();
    form.AddToLogW(lgNone, ltNone, u"one more", {});
    EXPECT_TRUE(window.view->scrolledTo.empty());

    // Resumed, the view goes to the newest line and stays with the newest.
    form.SetPaused(false);
    EXPECT_FALSE(window.view->checks.at({TLogCommand::Pause, 0}));
    // Resuming moves the view at once, without waiting for the next line to arrive.
    EXPECT_EQ(window.view->top, TopLevel(form, 0));
    form.AddToLogW(lgNone, ltNone, u"after", {});
    EXPECT_EQ(Body(window.view->top), "[N] Non: after");
}

}  // namespace
