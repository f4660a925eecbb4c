// Tests of the hub's window document with the factory the Qt layer installs.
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

TEST_F(LogFormDocument, TheHubsWindowIsAWidgetThatShowsHidesAndGoes) {
    auto hub = MakeHub();
    ASSERT_GE(hub->DocumentCount(), 2u);
    auto* document = dynamic_cast<TLogForm*>(hub->Document(0));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->Window(), nullptr);
    QPointer<TLogWindowWidget> widget(&LogWindowWidget(*document->Window()));
    EXPECT_FALSE(widget->isVisible()) << "hidden until Show";

    // A line from another thread arrives once the GUI thread turns.
    std::thread([&] { hub->AddToLogW(lgGeneral, ltWarning, u"from a thread", {}); }).join();
    ASSERT_TRUE(WaitFor([&] { return widget->FModel->rowCount() == 1; }));
    EXPECT_EQ(ShownBodies(*widget), std::vector<QString>{"[W] Gen: from a thread"});

    hub->Show();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(document->Close());
    EXPECT_TRUE(widget->isHidden());
    // From another thread Show goes through the event loop.
    std::thread([&] { document->Show(); }).join();
    EXPECT_TRUE(widget->isHidden());
    ASSERT_TRUE(WaitFor([&] { return widget && widget->isVisible(); }));

    DisposeOwned(hub);
    EXPECT_TRUE(widget.isNull()) << "Dispose destroys the window";
}

TEST_F(LogFormDocument, AHubBuiltOffTheGuiThreadHasNoWindow) {
    std::unique_ptr<TLogDocuments> hub;
    std::thread([&] { hub = MakeHub(); }).join();
    ASSERT_GE(hub->DocumentCount(), 1u);
    EXPECT_EQ(hub->Document(0)->LogType(), lFile);
    DisposeOwned(hub);
}

}  // namespace
