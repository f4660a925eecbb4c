// Tests of TLogForm, the hub's window document, with the factory the windowing layer installs.
#include "logwindow_support.h"

#include <QPointer>

#include <memory>
#include <thread>

#include "logging/unLogDocuments.h"
#include "test_support.h"

namespace {
using namespace logwindow_test;

class LogFormDocument : public LogWindow {
protected:
    void SetUp() override {
        LogWindow::SetUp();
        InstallLogWindowFactory();
    }
    void TearDown() override {
        SetLogWindowFactory(nullptr);
        LogWindow::TearDown();
    }
    // Window, file and log service, as the program asks; without a bus the service is left out.
    std::unique_ptr<TLogDocuments> MakeHub() {
        return std::make_unique<TLogDocuments>(nullptr, TLogTypeSet(14), platform::FromAnsi(dir_.path()), 123,
                                               "test_logform");
    }
    testsupport::TempDir dir_;
};

TEST_F(LogFormDocument, HubMakesTheWindowFirstAndItsLinesReachTheTree) {
    auto hub = MakeHub();
    ASSERT_GE(hub->DocumentCount(), 2u);
    auto* document = dynamic_cast<TLogForm*>(hub->Document(0));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->LogType(), lWindow);
    EXPECT_EQ(hub->Document(1)->LogType(), lFile);
    TFormLog* window = document->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible()) << "hidden until Show";

    EXPECT_EQ(document->AddToLogW(lgSystem, ltError, u"сбой %d", LogArgs(3)), 1);
    EXPECT_TRUE(hub->AddToLog(lgNone, ltNone, "run ms=%d", LogArgs(32)));
    // A line from another thread arrives once the GUI thread turns.
    std::thread([&] { hub->AddToLogW(lgGeneral, ltWarning, u"from a thread", {}); }).join();
    ASSERT_TRUE(WaitFor([&] { return window->FEntries.size() == 3; }));
    EXPECT_EQ(TopLevelBodies(*window),
              (std::vector<QString>{"[W] Gen: from a thread", "[N] Non: run ms=32", "[E] Sys: сбой 3"}));
    ExpectSquareImage(Icon(*window, TopLevel(*window, 1)).pixmap(16, 16).toImage(), kSquares[2]);

    hub->Show();
    EXPECT_TRUE(window->isVisible());
    // The hub's own Close does not reach its documents; the window's does.
    EXPECT_TRUE(document->Close());
    EXPECT_TRUE(window->isHidden()) << "Close hides the window, it does not destroy it";
    hub->Show();
    EXPECT_TRUE(window->isVisible());

    QPointer<TFormLog> watch(window);
    DisposeOwned(hub);
    EXPECT_TRUE(watch.isNull()) << "Dispose destroys the window";
}

TEST_F(LogFormDocument, DisposeDestroysTheWindowAndLaterLinesAreDropped) {
    auto document = std::make_unique<TLogForm>();
    QPointer<TFormLog> window(document->Window());
    std::thread([&] { document->AddToLogW(lgNone, ltNone, u"pending", {}); }).join();
    document->Dispose();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(document->Window(), nullptr);
    // Nothing is left to show, hide or receive lines, on any thread.
    document->Show();
    EXPECT_TRUE(document->Close());
    std::thread([&] { EXPECT_EQ(document->AddToLogW(lgNone, ltNone, u"late", {}), 1); }).join();
    EXPECT_EQ(document->AddToLogW(lgNone, ltNone, u"late", {}), 1);
    document->NewNode(ltNone, u"late node", 0, 0);
    QCoreApplication::processEvents();
}

TEST_F(LogFormDocument, NewNodeNumbersItsOwnNodesAndShowsThemUnderTheirParents) {
    TLogForm document;
    TFormLog& window = *document.Window();
    // The number passed in is not used: the document numbers its nodes 1, 2, 3 ...
    TLogNode* first = document.NewNode(ltError, u"робот", 0, 99);
    TLogNode* child = document.NewNode(ltNone, u"шаг", 1, 0);
    std::thread([&] { document.NewNode(ltWarning, u"from a thread", 2, 0); }).join();
    ASSERT_TRUE(WaitFor([&] { return window.FEntries.size() == 3; }));

    EXPECT_EQ(first->FID, 1);
    EXPECT_EQ(child->FID, 2);
    EXPECT_EQ(child->FParentID, 1);
    EXPECT_EQ(child->FText, u"шаг") << "the node's text has no time in front";
    EXPECT_EQ(document.FindNode(2), child);
    EXPECT_EQ(document.NextNodeID(), 4);

    ASSERT_EQ(TopLevelCount(window), 1);
    TLogLine* top = TopLevel(window, 0);
    EXPECT_EQ(Body(top), QStringLiteral("робот"));
    ExpectSquareImage(Icon(window, top).pixmap(16, 16).toImage(), kSquares[4]);
    ASSERT_EQ(top->Children.size(), 1u);
    EXPECT_EQ(Body(Child(window, top, 0)), QStringLiteral("шаг"));
    ASSERT_EQ(Child(window, top, 0)->Children.size(), 1u);
    EXPECT_EQ(Body(Child(window, Child(window, top, 0), 0)), QStringLiteral("from a thread"));
    EXPECT_EQ(window.FEntries[2].ID, 3);
}

TEST_F(LogFormDocument, AHubBuiltOffTheGuiThreadHasNoWindow) {
    std::unique_ptr<TLogDocuments> hub;
    std::thread([&] { hub = MakeHub(); }).join();
    ASSERT_GE(hub->DocumentCount(), 1u);
    EXPECT_EQ(hub->Document(0)->LogType(), lFile);
    DisposeOwned(hub);
}

}  // namespace
