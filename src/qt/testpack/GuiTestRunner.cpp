// The graphical runner's window in Qt.
#include "qt/testpack/GuiTestRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

// The window only displays: runner_ holds the tests and their results and drives the window
// through the TTestRunnerView methods, while the button and the show and close events are passed
// on to runner_.
TGUITestRunnerWindow::TGUITestRunnerWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(Text(TGUITestRunner::Texts().Caption));
    resize(TGUITestRunner::Width, TGUITestRunner::Height);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(3);
    QStringList titles;
    for (const char16_t* title : TGUITestRunner::Texts().ColumnTitles)
        titles << Text(title);
    tree_->setHeaderLabels(titles);
    tree_->header()->setStretchLastSection(true);

    runButton_ = new QPushButton(Text(TGUITestRunner::Texts().Run), this);
    connect(runButton_, &QPushButton::clicked, this, [this] { runner_.Run(); });
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(true);
    summary_ = new QLabel(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(runButton_);
    bar->addWidget(progress_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tree_, 1);
    layout->addWidget(summary_);

    // Comes last because runner_ has this window as its view, and the view methods use the widgets
    // made above without a null check.
    runner_.FillTree();
}

TGUITestRunnerWindow::~TGUITestRunnerWindow() = default;

// A negative test means the suite's own row: Item(2, -1) is the third suite, Item(2, 0) its first
// test. An index out of range gives null, which callers must check.
QTreeWidgetItem* TGUITestRunnerWindow::Item(int suite, int test) const {
    QTreeWidgetItem* item = tree_->topLevelItem(suite);
    return item && test >= 0 ? item->child(test) : item;
}

// Rows are added in the order of the vectors, since Item later finds them by those same indexes.
// Clearing deletes the old items, so no item pointer may be kept across this call.
void TGUITestRunnerWindow::ShowTree(const std::vector<TRunnerSuiteRows>& suites) {
    tree_->clear();
    for (const TRunnerSuiteRows& suite : suites) {
        auto* suiteItem = new QTreeWidgetItem(tree_, {Text(suite.Suite.Name)});
        for (const TRunnerRow& test : suite.Tests)
            new QTreeWidgetItem(suiteItem, {Text(test.Name)});
        suiteItem->setExpanded(true);
    }
    tree_->resizeColumnToContents(ColName);
}

void TGUITestRunnerWindow::ShowRow(int suite, int test, const TRunnerRow& row) {
    QTreeWidgetItem* item = Item(suite, test);
    if (!item)
        return;
    item->setText(ColResult, Text(TGUITestRunner::ResultText(row.Result)));
    if (const auto colour = TGUITestRunner::ResultColour(row.Result)) {
        item->setForeground(ColName, Colour(*colour));
        item->setForeground(ColResult, Colour(*colour));
    }
    // A suite row never gets a message, and a test that starts again keeps its earlier one until
    // its new result arrives.
    if (test >= 0 && row.Result != TRunnerResult::Running) {
        item->setText(ColMessage, Text(row.Message));
        item->setToolTip(ColMessage, row.Message.empty() ? QString() : Text(row.Message));
    }
}

void TGUITestRunnerWindow::ScrollTo(int suite, int test) {
    if (QTreeWidgetItem* item = Item(suite, test))
        tree_->scrollToItem(item);
}

void TGUITestRunnerWindow::ShowProgress(int done, int total, TRunnerColour colour) {
    // The range goes first because QProgressBar ignores a value outside it: with an old range of 0
    // to 5, a value of 8 would be lost. A total of 0 shows the busy indicator.
    progress_->setRange(0, total);
    progress_->setValue(done);
    QPalette palette = progress_->palette();
    palette.setColor(QPalette::Highlight, Colour(colour));
    progress_->setPalette(palette);
}

// Pump handles clicks in the middle of a run, so the button is disabled to keep a click from
// starting another run inside it.
void TGUITestRunnerWindow::ShowRunning(bool running) { runButton_->setEnabled(!running); }

void TGUITestRunnerWindow::ShowSummary(const std::u16string& text) { summary_->setText(Text(text)); }

void TGUITestRunnerWindow::Pump() {
    // This window may be gone when it returns; nothing here touches it afterwards.
    QCoreApplication::processEvents();
}

// With this window as context, the task is dropped if the window is destroyed first; otherwise it
// runs from the event loop, never inside this call.
void TGUITestRunnerWindow::Later(std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }

void TGUITestRunnerWindow::RunFinished(const TTestCounts& counts) { emit RunEnded(counts.Passed, counts.Failed); }

// Qt sends this at every show, not just the first, so runner_ may be told more than once.
void TGUITestRunnerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runner_.Shown();
}

// The runner hears of the close before Closed is emitted, as that signal ends the loop in
// RunRegisteredTestsGui, after which the window is destroyed.
void TGUITestRunnerWindow::closeEvent(QCloseEvent* event) {
    runner_.Closed();
    QWidget::closeEvent(event);
    emit Closed();
}

TTestCounts RunRegisteredTestsGui() {
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this block.
        static int argc = 1;
        static char name[] = "ZE_Dadadi";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Widgets cannot exist without a QApplication: nothing ran, so nothing passed.
        std::fputs("self-test: the graphical runner needs a QApplication\n", stderr);
        return TTestCounts{0, RegisteredTestCount()};
    }

    TTestCounts counts;
    {
        // The inner block destroys the window before ownApp, as widgets must not outlive the
        // application.
        TGUITestRunnerWindow runner;
        QEventLoop loop;
        QObject::connect(&runner, &TGUITestRunnerWindow::Closed, &loop, &QEventLoop::quit);
        runner.show();
        loop.exec();
        // Copied out here because the runner is a member of the window and goes with it.
        counts = runner.Runner().Counts();
    }
    return counts;
}
