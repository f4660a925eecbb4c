// Tests of the log window and its template form under the offscreen platform.
#include "logwindow_support.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <stdexcept>
#include <string>

#include "logging/unLogDocuments.h"
#include "platform/msgbox.h"
#include "qt/logwindow/unFormShablon.h"
#include "test_support.h"

namespace {
using namespace logwindow_test;
TEST_F(LogWindow, TemplateFormAndItsImages) {
    TfmShablon form;
    EXPECT_EQ(form.pos(), QPoint(213, 106));
    EXPECT_EQ(form.size(), QSize(495, 304));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("fmShablon"));
    EXPECT_EQ(form.font().pixelSize(), 11);

    ASSERT_EQ(form.RunImages.Count(), 5);
    EXPECT_EQ(form.RunImages.Size(), QSize(16, 16));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ExpectSquareImage(form.RunImages.Pixmap(i).toImage(), kSquares[i]);
        ExpectSquareImage(form.RunImages.Icon(i).pixmap(16, 16).toImage(), kSquares[i]);
    }
    EXPECT_TRUE(form.RunImages.Icon(5).isNull());
    EXPECT_TRUE(form.RunImages.Icon(-1).isNull());
}

TEST_F(LogWindow, LaidOutAsAStripAtTheBottomOfTheScreen) {
    TFormLog form;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(form.pos(), QPoint(0, screen.height() - 200));
    EXPECT_EQ(form.size(), QSize(screen.width(), 170));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Сообщения программы"));
    EXPECT_FALSE(form.isVisible()) << "the window waits for Show";

    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    EXPECT_TRUE(form.FCommandLine->isHidden());
    EXPECT_EQ(form.FCommandLine->height(), 17);
    EXPECT_TRUE(form.FTree->isHeaderHidden());
    EXPECT_EQ(form.FTree->iconSize(), QSize(16, 16));
    EXPECT_EQ(form.FTree->geometry(), form.rect()) << "the tree fills the window while the entry is hidden";
}

TEST_F(LogWindow, MessageLinesWithTheirCodesAndImages) {
    struct Case {
        int group, type;
        std::u16string format;
        TArgs args;
        const char* body;
        int image;  // index into kSquares, -1 none
    };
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
        TFormLog form;
        EXPECT_EQ(form.AddToLogW(static_cast<TLogGroupMessage>(c.group), static_cast<TLogTypeMessage>(c.type),
                                 c.format, c.args),
                  1);
        ASSERT_EQ(TopLevelCount(form), 1);
        ASSERT_EQ(form.FEntries.size(), 1u);
        TLogLine* item = TopLevel(form, 0);
        EXPECT_EQ(form.FEntries[0].ID, 0);
        EXPECT_EQ(form.FEntries[0].Node, item);
        EXPECT_EQ(Body(item), QString::fromUtf8(c.body));
        if (c.image < 0)
            EXPECT_TRUE(Icon(form, item).isNull());
        else
            ExpectSquareImage(Icon(form, item).pixmap(16, 16).toImage(), kSquares[c.image]);
    }
}

TEST_F(LogWindow, TimeIsMinutesSecondsMilliseconds) {
    platform::LocalDateTime t;
    t.hour = 13, t.minute = 5, t.second = 7, t.millisecond = 9;
    EXPECT_EQ(TFormLog::TimeText(t), u"05:07:009");
    t.minute = 59, t.second = 0, t.millisecond = 999;
    EXPECT_EQ(TFormLog::TimeText(t), u"59:00:999");
}

TEST_F(LogWindow, NewestFirstAndParentLookup) {
    TFormLog form;
    TLogLine* first = form.AddEntry(ltNone, 1, 0, u"first");
    TLogLine* second = form.AddEntry(ltNone, 2, 0, u"second");
    TLogLine* twin = form.AddEntry(ltNone, 1, 0, u"twin of first");
    EXPECT_EQ(TopLevelBodies(form), (std::vector<QString>{"twin of first", "second", "first"}));

    // The earliest entry with the ID is the parent; children are newest first too.
    TLogLine* a = form.AddEntry(ltError, 3, 1, u"child a");
    TLogLine* b = form.AddEntry(ltWarning, 4, 1, u"child b");
    EXPECT_EQ(a->Parent, first);
    EXPECT_EQ(Child(form, first, 0), b);
    EXPECT_EQ(Child(form, first, 1), a);
    EXPECT_EQ(form.FModel->rowCount(form.FModel->IndexOf(twin)), 0);
    // A grandchild through a child's ID.
    EXPECT_EQ(form.AddEntry(ltNone, 5, 4, u"grandchild")->Parent, b);

    // No entry with that ID, or only the new entry itself: top level.
    TLogLine* orphan = form.AddEntry(ltNone, 6, 77, u"orphan");
    TLogLine* self = form.AddEntry(ltNone, 8, 8, u"own parent");
    EXPECT_EQ(orphan->Parent, nullptr);
    EXPECT_EQ(self->Parent, nullptr);
    EXPECT_EQ(TopLevel(form, 0), self);
    EXPECT_EQ(TopLevel(form, 1), orphan);
    EXPECT_EQ(second->Parent, nullptr);
    EXPECT_EQ(form.FEntries.size(), 8u);
    EXPECT_EQ(form.FEntries[3].Node, a);
}

TEST_F(LogWindow, OverTheCapTheOldestLinesGo) {
    TFormLog form;
    for (int i = 0; i < 10001; ++i)
        form.AddEntry(ltNone, i + 1, 0, u"line " + platform::FromAnsi(std::to_string(i + 1)));
    EXPECT_EQ(form.FEntries.size(), 10001u);
    EXPECT_EQ(TopLevelCount(form), 10001);

    // The oldest line, ID 1, makes room; its parent ID 1 is gone with it, so it goes on top.
    TLogLine* last = form.AddEntry(ltError, 20000, 1, u"last");
    EXPECT_EQ(form.FEntries.size(), 10001u);
    ASSERT_EQ(TopLevelCount(form), 10001);
    EXPECT_EQ(TopLevel(form, 0), last);
    EXPECT_EQ(last->Parent, nullptr);
    EXPECT_EQ(Body(TopLevel(form, 1)), QStringLiteral("line 10001"));
    EXPECT_EQ(Body(TopLevel(form, 10000)), QStringLiteral("line 2"));
    EXPECT_EQ(form.FEntries.front().ID, 2);
    EXPECT_EQ(form.FEntries.back().Node, last);
    // A line under a parent makes room first too, then finds its parent among what is left.
    TLogLine* line3 = TopLevel(form, 9999);
    ASSERT_EQ(Body(line3), QStringLiteral("line 3"));
    EXPECT_EQ(form.AddEntry(ltNone, 20001, 3, u"under line 3")->Parent, line3);
    EXPECT_EQ(form.FEntries.size(), 10001u);
    EXPECT_EQ(form.FEntries.front().Node, line3);
}

TEST_F(LogWindow, EnterAddsTheEchoLineAndCallsOnCommand) {
    struct Case {
        const char* entered;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool adds;
    };
    const Case cases[] = {
        {"go", Qt::Key_Return, Qt::NoModifier, true},
        {"go", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"go", Qt::Key_Return, Qt::ShiftModifier, true},
        {"go", Qt::Key_Return, Qt::ControlModifier, false},
        {"", Qt::Key_Return, Qt::NoModifier, false},
        {"go", Qt::Key_A, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entered) + " key " + std::to_string(c.key) + " mods " +
                     std::to_string(int(c.modifiers)));
        TFormLog form;
        std::vector<std::u16string> commands;
        form.OnCommand = [&](const std::u16string& text) {
            commands.push_back(text);
            return WordTrue;
        };
        form.FCommandLine->setText(QString::fromUtf8(c.entered));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(form.FCommandLine, &press);
        if (c.adds) {
            ASSERT_EQ(TopLevelCount(form), 1);
            EXPECT_EQ(Body(TopLevel(form, 0)), QStringLiteral("[I] Non: Команда \"go\""));
            EXPECT_TRUE(Icon(form, TopLevel(form, 0)).isNull());
            EXPECT_EQ(commands, std::vector<std::u16string>{u"go"});
        } else {
            EXPECT_EQ(TopLevelCount(form), 0);
            EXPECT_TRUE(commands.empty());
        }
        EXPECT_EQ(form.FCommandLine->text(), QString::fromUtf8(c.entered)) << "the entry is not cleared";
    }
}

TEST_F(LogWindow, FailureInsideOnCommandIsSwallowed) {
    TFormLog form;
    form.OnCommand = [](const std::u16string&) -> WordBool { throw std::runtime_error("receiver broke"); };
    form.FCommandLine->setText(QStringLiteral("стоп"));
    EXPECT_NO_THROW(form.CommandKeyDown(Qt::Key_Return, Qt::NoModifier));
    ASSERT_EQ(TopLevelCount(form), 1);
    EXPECT_EQ(Body(TopLevel(form, 0)), QStringLiteral("[I] Non: Команда \"стоп\""));
    // Without a receiver the line is still added.
    form.OnCommand = nullptr;
    form.CommandKeyDown(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(TopLevelCount(form), 2);
}

// The window shown and active with the tree in focus, so that its keys reach it as a user's would.
void Focus(TFormLog& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    form.FTree->setFocus();
    ASSERT_TRUE(WaitFor([&] { return form.FTree->hasFocus(); }));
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
    TLogFileText file(dir / "window.log");
    for (const Message& m : kMessages)
        file.AddToLogW(static_cast<TLogGroupMessage>(m.group), static_cast<TLogTypeMessage>(m.type), m.format, {});
    std::vector<std::string> lines;
    const std::string text = testsupport::ReadFile(dir / "window.log");
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

void AddMessages(TFormLog& form) {
    for (const Message& m : kMessages)
        form.AddToLogW(static_cast<TLogGroupMessage>(m.group), static_cast<TLogTypeMessage>(m.type), m.format, {});
}

// "yyyy.mm.dd hh:nn:ss:zzz" is the stamp; after it the line must be the file's, and its "nn:ss:zzz"
// the window line's own time.
void ExpectFileForm(const std::string& copied, const std::string& fileLine, const TLogLine* node) {
    ASSERT_GT(copied.size(), 23u) << copied;
    EXPECT_EQ(copied.substr(23), fileLine.substr(23));
    EXPECT_EQ(QString::fromStdString(copied.substr(14, 9)), node->Text.left(9)) << copied;
    EXPECT_EQ(copied[4], '.');
    EXPECT_EQ(copied[10], ' ');
}

TEST_F(LogWindow, CopyPutsTheSelectedLinesInTheTextFilesFormOldestFirst) {
    testsupport::TempDir dir;
    const std::vector<std::string> file = FileLines(dir);
    ASSERT_EQ(file.size(), 4u);
    TFormLog form;
    AddMessages(form);
    Focus(form);

    QTest::keyClick(form.FTree, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form.FTree, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 5) << copied.join(u'|').toStdString();
    EXPECT_TRUE(copied[4].isEmpty()) << "every line ends with a line end";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectFileForm(platform::Utf16ToUtf8(copied[i].toStdU16String()), file[i], form.FEntries[i].Node);
    }

    // Only what is selected: the newest line, at the top.
    form.FTree->selectionModel()->select(form.FTree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(form.FTree, Qt::Key_C, Qt::ControlModifier);
    const QString one = QGuiApplication::clipboard()->text();
    ASSERT_EQ(one.count(u'\n'), 1) << one.toStdString();
    ExpectFileForm(platform::Utf16ToUtf8(one.chopped(1).toStdU16String()), file[3], form.FEntries[3].Node);
}

TEST_F(LogWindow, SaveAsTextWritesTheShownLinesInTheCodePage) {
    platform::SetAnsiCodePage("CP1251");
    testsupport::TempDir dir;
    const std::vector<std::string> file = FileLines(dir);
    ASSERT_EQ(file.size(), 4u);
    TFormLog form;
    AddMessages(form);
    std::vector<std::u16string> boxes;
    platform::SetMessageBoxHook([&](const std::u16string&, const std::u16string& text) { boxes.push_back(text); });

    QString name = QString::fromStdString(dir / "saved.txt");
    form.SaveFileNameHook = [&] { return name; };
    form.FSaveAction->trigger();
    std::string saved = testsupport::ReadFile(dir / "saved.txt");
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::size_t end = saved.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = saved.substr(at, end - at);
        EXPECT_EQ(line.substr(23), file[i].substr(23));
        at = end + 2;
    }
    EXPECT_EQ(at, saved.size());
    EXPECT_NE(saved.find("\xF1\xE1\xEE\xE9"), std::string::npos) << "\"сбой\" in Windows-1251";

    // Hidden lines are not saved; the window keeps them.
    form.SetTypeShown(ltError, false);
    form.FSaveAction->trigger();
    saved = testsupport::ReadFile(dir / "saved.txt");
    EXPECT_EQ(saved.find("\xF1\xE1\xEE\xE9"), std::string::npos);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);
    EXPECT_EQ(form.FEntries.size(), 4u);
    EXPECT_TRUE(boxes.empty());

    // A file that cannot be written is said in the message box, and nothing else happens.
    name = QString::fromStdString(dir / "missing/saved.txt");
    form.FSaveAction->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"missing/saved.txt"), std::u16string::npos);
    EXPECT_FALSE(platform::FileExists(dir / "missing/saved.txt"));
    // No name (the dialog cancelled): nothing at all.
    name.clear();
    form.FSaveAction->trigger();
    EXPECT_EQ(boxes.size(), 1u);
    platform::SetMessageBoxHook(nullptr);
}

TEST_F(LogWindow, ClearFromTheMenuEmptiesTheWindow) {
    TFormLog form;
    AddMessages(form);
    form.FClearAction->trigger();
    EXPECT_EQ(TopLevelCount(form), 0);
    EXPECT_TRUE(form.FEntries.empty());
}

// The bodies of the rows the view shows at the top level, top first.
std::vector<QString> ShownBodies(const TFormLog& form) {
    std::vector<QString> out;
    const QAbstractItemModel& model = *form.FTree->model();
    for (int row = 0; row < model.rowCount(); ++row)
        out.push_back(model.index(row, 0).data().toString().mid(10));
    return out;
}

TEST_F(LogWindow, FilterHidesLinesByTypeAndGroupAndKeepsThem) {
    struct Case {
        std::vector<int> hiddenTypes, hiddenGroups;
        std::vector<QString> shown;
    };
    // Newest first: the entry without a group, the warning, the error, the information line.
    const Case cases[] = {
        {{}, {}, {"entry", "[W] Gen: w", "[E] Sys: e", "[I] Gen: i"}},
        {{ltError}, {}, {"entry", "[W] Gen: w", "[I] Gen: i"}},
        {{ltError, ltInformation}, {}, {"entry", "[W] Gen: w"}},
        {{}, {lgGeneral}, {"entry", "[E] Sys: e"}},
        {{ltWarning}, {lgSystem}, {"entry", "[I] Gen: i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        TFormLog form;
        form.AddToLogW(lgGeneral, ltInformation, u"i", {});
        form.AddToLogW(lgSystem, ltError, u"e", {});
        form.AddToLogW(lgGeneral, ltWarning, u"w", {});
        form.AddEntry(ltNone, 1, 0, u"entry");
        for (int type : c.hiddenTypes)
            form.FTypeActions[type]->trigger();
        for (int group : c.hiddenGroups)
            form.FGroupActions[group]->trigger();
        EXPECT_EQ(ShownBodies(form), c.shown);
        EXPECT_EQ(form.FEntries.size(), 4u) << "hidden lines stay in the window";

        // A line that comes while its kind is hidden is kept too, and shown with its kind.
        form.AddToLogW(lgSystem, ltError, u"later", {});
        for (int type : c.hiddenTypes)
            form.FTypeActions[type]->trigger();
        for (int group : c.hiddenGroups)
            form.FGroupActions[group]->trigger();
        std::vector<QString> all = {"[E] Sys: later", "entry", "[W] Gen: w", "[E] Sys: e", "[I] Gen: i"};
        EXPECT_EQ(ShownBodies(form), all);
    }
}

TEST_F(LogWindow, FindSelectsTheNextMatchingLineAndF3GoesOn) {
    TFormLog form;
    form.AddToLogW(lgGeneral, ltInformation, u"Alpha one", {});
    form.AddToLogW(lgGeneral, ltInformation, u"beta", {});
    form.AddToLogW(lgGeneral, ltInformation, u"alpha two", {});
    form.AddEntry(ltNone, 1, 0, u"parent");
    form.AddEntry(ltNone, 2, 1, u"alpha child");
    Focus(form);
    auto selected = [&] {
        const QModelIndexList rows = form.FTree->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].data().toString().mid(10) : QStringLiteral("%1 rows").arg(rows.size());
    };

    // From the top, case ignored; a collapsed line's children are not looked into.
    EXPECT_TRUE(form.Find(QStringLiteral("ALPHA")));
    EXPECT_EQ(selected(), QStringLiteral("[I] Gen: alpha two"));
    QTest::keyClick(form.FTree, Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("[I] Gen: Alpha one"));
    QTest::keyClick(form.FTree, Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("[I] Gen: alpha two")) << "round to the top";

    form.FTree->expandAll();
    QTest::keyClick(form.FTree, Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("[I] Gen: Alpha one"));
    QTest::keyClick(form.FTree, Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("alpha child"));

    // Nothing matches: the selection stays.
    EXPECT_FALSE(form.Find(QStringLiteral("gamma")));
    EXPECT_EQ(selected(), QStringLiteral("alpha child"));
}

}  // namespace
