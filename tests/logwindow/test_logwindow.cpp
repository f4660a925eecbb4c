// Tests of the log window's Qt side under the offscreen platform: the template widget and its
// pixmaps, the widget's layout, the item model's contract, keys and menu commands reaching the
// window's logic, the filter proxy, scrolling, and the save dialog.
#include "logwindow_support.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <string>

#include "platform/msgbox.h"
#include "qt/logwindow/unFormShablon.h"
#include "test_support.h"

namespace {
using namespace logwindow_test;

// The order of the images is part of what is checked: image i must show kSquares[i] both as a
// pixmap and through its icon. The decoration test further down picks its expected squares from
// the same table.
TEST_F(LogWindow, TemplateWidgetAndItsPixmaps) {
    TfmShablonWidget form;
    EXPECT_EQ(form.objectName(), QStringLiteral("fmShablon"));
    EXPECT_EQ(form.pos(), QPoint(213, 106));
    EXPECT_EQ(form.size(), QSize(495, 304));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("fmShablon"));
    EXPECT_EQ(form.font().pixelSize(), 11);

    // An ASSERT, since the loop below reads indices 0 to 4 and has no meaning with another count.
    ASSERT_EQ(form.RunImages.Count(), 5);
    EXPECT_EQ(form.RunImages.Size(), QSize(16, 16));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ExpectSquareImage(form.RunImages.Pixmap(i).toImage(), kSquares[i]);
        ExpectSquareImage(form.RunImages.Icon(i).pixmap(16, 16).toImage(), kSquares[i]);
    }
    // One past the last image and one before the first: both must give a null icon, not an
    // out-of-range read.
    EXPECT_TRUE(form.RunImages.Icon(5).isNull());
    EXPECT_TRUE(form.RunImages.Icon(-1).isNull());
}

TEST_F(LogWindow, LaidOutAsAStripAtTheBottomOfTheScreen) {
    QtLogWindow window;
    TLogWindowWidget& widget = *window.widget;
    // The full size of the screen counts, not the part left free by panels. On a screen of 800 by
    // 600 the strip starts at y 400, is 800 wide and ends at 570, which leaves 30 pixels below it.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(widget.pos(), QPoint(0, screen.height() - 200));
    EXPECT_EQ(widget.size(), QSize(screen.width(), 170));
    EXPECT_EQ(widget.windowTitle(), QStringLiteral("Сообщения программы"));
    EXPECT_FALSE(widget.isVisible()) << "the window waits for Show";

    window->Show();
    ASSERT_TRUE(WaitFor([&] { return widget.isVisible(); }));
    EXPECT_TRUE(window->Visible());
    // isHidden tells that the entry itself was hidden. isVisible would also be false merely
    // because its window is not up.
    EXPECT_TRUE(widget.FCommandLine->isHidden());
    EXPECT_EQ(widget.FCommandLine->height(), 17);
    EXPECT_TRUE(widget.FTree->isHeaderHidden());
    EXPECT_EQ(widget.FTree->iconSize(), QSize(16, 16));
    EXPECT_EQ(widget.FTree->geometry(), widget.rect()) << "the tree fills the window while the entry is hidden";
}

// Everything the model tester says about the model.
QStringList g_modelComplaints;
// Qt takes a plain function as message handler, which can capture nothing, so the complaints go to
// a global list. Messages of other categories, and debug ones, are dropped while this is
// installed.
void CollectModelComplaints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
        g_modelComplaints << message;
}

TEST_F(LogWindow, TheModelKeepsItsContractThroughBatchesTheCapAndClear) {
    QtLogWindow window;
    // Small enough for the steps below to cross it: 40 lines and 3 nested entries make 43, and the
    // 30 queued ones would bring that to 73.
    window->Store().SetCapacity(50);
    g_modelComplaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectModelComplaints);
    {
        // The tester listens to the model's signals and checks it at each change, reporting by
        // warnings. The inner block ends its life before the old message handler comes back, so
        // whatever it says is collected.
        QAbstractItemModelTester tester(window.widget->FModel, QAbstractItemModelTester::FailureReportingMode::Warning);
        for (int n = 0; n < 40; ++n)
            window->AddToLogW(lgNone, static_cast<TLogTypeMessage>(n % 4), u"line %d", LogArgs(n));
        // Entry 8 names 7 as its parent and 9 names 8, which gives the tester a tree three levels
        // deep and not just a flat list.
        window->AddEntry(ltError, 7, 0, u"parent");
        window->AddEntry(ltNone, 8, 7, u"child");
        window->AddEntry(ltNone, 9, 8, u"grandchild");
        // A batch over the cap: the oldest go as one removal, the new come as one insertion.
        auto queue = window->LineQueue();
        // Entries 0, 10 and 20 go under parent 7 and the other 27 to the top level, so one batch
        // touches two levels. No event loop turns here, so they wait in the queue for the next
        // direct call.
        for (int n = 0; n < 30; ++n)
            queue->AddEntry(ltWarning, 0, n % 10 == 0 ? 7 : 0, u"batch");
        window->AddEntry(ltNone, 0, 0, u"takes the batch in first");
        window->NClearClick();
        window->AddToLogW(lgNone, ltNone, u"after", {});
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelComplaints.isEmpty()) << g_modelComplaints.join(u'\n').toStdString();

    // Each type's square as the row's decoration; information has none.
    TLogLineModel& model = *window.widget->FModel;
    // Indexed by the type's value and giving an index into kSquares: type 0 expects square 2, type
    // 1 square 4, type 2 square 3. A value of -1 expects a null icon.
    const int images[LogTypeCount] = {2, 4, 3, -1};
    for (int type = 0; type < LogTypeCount; ++type) {
        SCOPED_TRACE(type);
        window->AddToLogW(lgNone, static_cast<TLogTypeMessage>(type), u"typed", {});
        // New lines go on top, so row 0 is the line added just above.
        const QIcon icon = model.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
        if (images[type] < 0)
            EXPECT_TRUE(icon.isNull());
        else
            ExpectSquareImage(icon.pixmap(16, 16).toImage(), kSquares[images[type]]);
    }
}

TEST_F(LogWindow, KeysOfTheCommandEntryReachTheWindow) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool adds;
    };
    // Of these combinations only Control keeps Return from adding an entry; Shift does not. Enter
    // carries KeypadModifier because Qt reports the numeric pad's key that way.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_A, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " mods " + std::to_string(int(c.modifiers)));
        // A new window for each key, so that the entry count is exactly 1 or 0 and owes nothing to
        // the case before.
        QtLogWindow window;
        window.widget->FCommandLine->setText(QStringLiteral("go"));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // sendEvent delivers before it returns and does not take the event over, so an event on
        // the stack will do, and the window needs neither focus nor showing.
        QCoreApplication::sendEvent(window.widget->FCommandLine, &press);
        EXPECT_EQ(window->FEntries.size(), c.adds ? 1u : 0u);
        EXPECT_EQ(window.widget->FCommandLine->text(), QStringLiteral("go")) << "the entry is not cleared";
    }
}

TEST_F(LogWindow, TheMenuIsBuiltFromTheTableAndItsKeysWorkInTheTree) {
    QtLogWindow window;
    TLogWindowWidget& widget = *window.widget;
    QStringList captions;
    for (QAction* action : widget.FMenu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions.join(u'|'), QStringLiteral("Копировать|Выделить все|-|Найти...|Найти далее|-|Не прокручивать к "
                                                  "новым|Типы|Группы|-|Сохранить как текст...|Очистить"));
    EXPECT_EQ(widget.FCopyAction->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(widget.FFindNextAction->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_TRUE(widget.FPauseAction->isCheckable());
    EXPECT_TRUE(widget.FTypeActions[ltError]->isChecked());
    EXPECT_EQ(widget.FGroupActions[lgSystem]->text().left(4), QStringLiteral("Sys "));

    // The window's state shows in the check marks, whoever changed it.
    window->SetPaused(true);
    EXPECT_TRUE(widget.FPauseAction->isChecked());
    // Triggering a checked action unchecks it, so this takes the other direction: from the menu to
    // the window's state.
    widget.FPauseAction->trigger();
    EXPECT_FALSE(window->Paused());
    window->SetTypeShown(ltError, false);
    EXPECT_FALSE(widget.FTypeActions[ltError]->isChecked());

    // Errors are hidden from here on, so the two lines are of other types and both stay
    // selectable.
    window->AddToLogW(lgGeneral, ltInformation, u"one", {});
    window->AddToLogW(lgGeneral, ltWarning, u"two", {});
    Focus(widget);
    QTest::keyClick(widget.FTree, Qt::Key_A, Qt::ControlModifier);
    // Emptied first, so that text left from before cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(widget.FTree, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Two line feeds for two lines: the last copied line is ended as well.
    EXPECT_EQ(copied.count(u'\n'), 2) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("Gen: one")) && copied.contains(QStringLiteral("Gen: two")));
    widget.FClearAction->trigger();
    EXPECT_TRUE(window->FEntries.empty());
}

TEST_F(LogWindow, TheFilterStandsBetweenOnlyWhileItHidesSomething) {
    struct Case {
        std::vector<int> hiddenTypes, hiddenGroups;
        std::vector<QString> shown;
    };
    // Newest first: the entry without a group, the warning, the error, the information line.
    const Case cases[] = {
        {{ltError}, {}, {"entry", "[W] Gen: w", "[I] Gen: i"}},
        {{ltError, ltInformation}, {}, {"entry", "[W] Gen: w"}},
        {{}, {lgGeneral}, {"entry", "[E] Sys: e"}},
        {{ltWarning}, {lgSystem}, {"entry", "[I] Gen: i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        QtLogWindow window;
        TLogWindowWidget& widget = *window.widget;
        window->AddToLogW(lgGeneral, ltInformation, u"i", {});
        window->AddToLogW(lgSystem, ltError, u"e", {});
        window->AddToLogW(lgGeneral, ltWarning, u"w", {});
        window->AddEntry(ltNone, 1, 0, u"entry");
        EXPECT_EQ(widget.FTree->model(), widget.FModel);
        // Each action starts checked, so one trigger hides its kind and the second one further
        // down shows it again. A line must pass both filters: with warnings and the Sys group
        // hidden, w falls by its type and e by its group, leaving i and the entry, which has no
        // group.
        for (int type : c.hiddenTypes)
            widget.FTypeActions[type]->trigger();
        for (int group : c.hiddenGroups)
            widget.FGroupActions[group]->trigger();
        EXPECT_EQ(widget.FTree->model(), widget.FFilter);
        EXPECT_EQ(ShownBodies(widget), c.shown);

        // A line that comes while its kind is hidden is kept too, and shown with its kind.
        window->AddToLogW(lgSystem, ltError, u"later", {});
        for (int type : c.hiddenTypes)
            widget.FTypeActions[type]->trigger();
        for (int group : c.hiddenGroups)
            widget.FGroupActions[group]->trigger();
        EXPECT_EQ(widget.FTree->model(), widget.FModel);
        // The same five for every case, in the order they came, newest first: hiding affects what
        // is shown, not what is stored.
        std::vector<QString> all = {"[E] Sys: later", "entry", "[W] Gen: w", "[E] Sys: e", "[I] Gen: i"};
        EXPECT_EQ(ShownBodies(widget), all);
    }
}

TEST_F(LogWindow, HiddenLinesLeaveTheScrolledViewWhereItIs) {
    QtLogWindow window;
    TLogWindowWidget& widget = *window.widget;
    for (int n = 0; n < 300; ++n)
        window->AddToLogW(lgGeneral, ltInformation, u"info %d", LogArgs(n));
    window->Show();
    ASSERT_TRUE(WaitFor([&] { return widget.isVisible(); }));
    // No line of this type exists yet, so nothing disappears, but the filter now stands between.
    // It is done before scrolling because a change of model resets the view's position.
    widget.FTypeActions[ltNone]->trigger();
    QScrollBar* bar = widget.FTree->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // 0 is where a newly shown line takes the view, so a start at 0 could not tell staying from
    // jumping.
    ASSERT_GT(scrolled, 0);

    for (int n = 0; n < 5; ++n) {
        window->AddToLogW(lgNone, ltNone, u"hidden %d", LogArgs(n));
        // Lets any scrolling that was put off to the event loop happen before the position is
        // compared.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), scrolled) << "the wheel's work is not undone by lines nobody sees";
    window->AddToLogW(lgGeneral, ltInformation, u"shown", {});
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(LogWindow, FindNextBringsAnOffScreenMatchIntoView) {
    QtLogWindow window;
    TLogWindowWidget& widget = *window.widget;
    window->AddToLogW(lgGeneral, ltInformation, u"needle deep down", {});
    for (int n = 0; n < 300; ++n)
        window->AddToLogW(lgGeneral, ltInformation, u"hay %d", LogArgs(n));
    window->AddEntry(ltNone, 1, 0, u"parent");
    window->AddEntry(ltNone, 2, 1, u"needle child");
    Focus(widget);
    auto current = [&] { return Body(widget.FTree->currentIndex()); };
    // The rectangle is invalid for a row under a collapsed parent, and a row only partly in the
    // viewport fails too.
    auto inView = [&] {
        const QRect row = widget.FTree->visualRect(widget.FTree->currentIndex());
        return row.isValid() && widget.FTree->viewport()->rect().contains(row);
    };

    // The first needle is the oldest line and so the bottom row, below 300 others. The second is a
    // child of the top row, still collapsed. The capitals show that case is ignored.
    EXPECT_TRUE(window->Find(u"NEEDLE"));
    EXPECT_EQ(current(), QStringLiteral("[I] Gen: needle deep down")) << "a collapsed line's children are passed";
    EXPECT_TRUE(inView());
    widget.FTree->expandAll();
    // The search goes on from the bottom row and wraps to the top, where the child can now be
    // reached. The next F3 leads down to the bottom again.
    QTest::keyClick(widget.FTree, Qt::Key_F3);
    EXPECT_EQ(current(), QStringLiteral("needle child"));
    EXPECT_TRUE(inView());
    QTest::keyClick(widget.FTree, Qt::Key_F3);
    EXPECT_EQ(current(), QStringLiteral("[I] Gen: needle deep down"));
    EXPECT_TRUE(inView());
}

TEST_F(LogWindow, SaveDialogStartsInTheDocumentsFolderAndAddsTxt) {
    testsupport::TempDir home;
    // Qt finds the documents folder from HOME and from the user-dirs file in the config folder, so
    // both are pointed into the temporary folder, or the machine's own settings would decide the
    // result.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home / "config"));
    QtLogWindow window;
    window->AddToLogW(lgGeneral, ltInformation, u"saved line", {});

    struct Seen {
        QString folder, suffix;
    };
    // Answers the dialog once it is up: looks at it, then names a file without a suffix.
    auto answer = [](Seen& seen, bool accept) {
        // Queued before the save action is triggered, because the trigger does not return until
        // the dialog closes; the timer fires inside the dialog's own loop. The Seen is held by
        // reference and must outlive that.
        QTimer::singleShot(0, [&seen, accept] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen.folder = dialog->directory().absolutePath();
            seen.suffix = dialog->defaultSuffix();
            if (!accept) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QStringLiteral("messages"));
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs and adds the suffix.
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    // Without a documents folder: the home folder.
    Seen first;
    answer(first, false);
    window.widget->FSaveAction->trigger();
    // Passed through QDir to get the spelling the dialog reports, without a trailing slash.
    EXPECT_EQ(first.folder, QDir(QString::fromStdString(home.path())).absolutePath());
    EXPECT_EQ(first.suffix, QStringLiteral("txt"));

    // Made only now, with the same window still open, so the folder has to be looked up at each
    // save and not once at the start.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "Documents")));
    Seen second;
    answer(second, true);
    window.widget->FSaveAction->trigger();
    EXPECT_EQ(second.folder, QString::fromStdString(home / "Documents"));
    const std::string saved = testsupport::ReadFile(home / "Documents/messages.txt");
    // Only the end of the line is searched for, together with its CR LF, so what precedes the
    // group is left open.
    EXPECT_NE(saved.find("Gen: saved line\r\n"), std::string::npos) << saved;

    qputenv("HOME", oldHome);
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed again.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
