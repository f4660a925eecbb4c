// The graphical runner of the self-test pack.
#include "qt/testpack/GuiTestRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "platform/codepage.h"

namespace {

QString FromAnsi(const std::string& text) { return QString::fromStdU16String(platform::FromAnsi(text)); }

void Paint(QTreeWidgetItem* item, const QString& result, const QColor& colour) {
    item->setText(TGUITestRunner::ColResult, result);
    item->setForeground(TGUITestRunner::ColName, colour);
    item->setForeground(TGUITestRunner::ColResult, colour);
}

}  // namespace

TGUITestRunner::TGUITestRunner(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Self-test"));
    resize(640, 400);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({QStringLiteral("Test"), QStringLiteral("Result"), QStringLiteral("Message")});
    tree_->header()->setStretchLastSection(true);

    runButton_ = new QPushButton(QStringLiteral("Run"), this);
    connect(runButton_, &QPushButton::clicked, this, &TGUITestRunner::Run);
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

    FillTree();
}

TGUITestRunner::~TGUITestRunner() = default;

void TGUITestRunner::FillTree() {
    tree_->clear();
    for (const auto& suite : RegisteredTests()) {
        auto* suiteItem = new QTreeWidgetItem(tree_, {QString::fromStdU16String(suite.Name)});
        for (const auto& test : suite.Suite.Tests)
            new QTreeWidgetItem(suiteItem, {FromAnsi(test.Name)});
        suiteItem->setExpanded(true);
    }
    tree_->resizeColumnToContents(ColName);
    progress_->setRange(0, RegisteredTestCount());
    progress_->setValue(0);
}

void TGUITestRunner::ShowOutcome(QTreeWidgetItem* item, const TTestOutcome& outcome) {
    if (outcome.Passed) {
        Paint(item, QStringLiteral("passed"), PassedColour());
        item->setText(ColMessage, QString());
    } else {
        Paint(item, QStringLiteral("failed"), FailedColour());
        item->setText(ColMessage, FromAnsi(outcome.Message));
        item->setToolTip(ColMessage, item->text(ColMessage));
    }
}

void TGUITestRunner::SetProgressColour(const QColor& colour) {
    QPalette palette = progress_->palette();
    palette.setColor(QPalette::Highlight, colour);
    progress_->setPalette(palette);
}

void TGUITestRunner::Run() {
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    counts_ = TTestCounts();
    runButton_->setEnabled(false);
    summary_->clear();
    // The registry may have changed since the last run; the tree always shows what runs.
    FillTree();
    SetProgressColour(PassedColour());

    // Tests may spin the event loop; a copy keeps the list still, and the guard notices when
    // something destroyed this window meanwhile.
    const std::vector<TRegisteredSuite> suites = RegisteredTests();
    QPointer<TGUITestRunner> self(this);
    int done = 0;
    for (int s = 0; s < static_cast<int>(suites.size()) && !stopRequested_; ++s) {
        QTreeWidgetItem* suiteItem = tree_->topLevelItem(s);
        bool suiteFailed = false;
        const auto& tests = suites[s].Suite.Tests;
        for (int t = 0; t < static_cast<int>(tests.size()) && !stopRequested_; ++t) {
            QTreeWidgetItem* item = suiteItem->child(t);
            item->setText(ColResult, QStringLiteral("running"));
            tree_->scrollToItem(item);
            QCoreApplication::processEvents();
            if (!self)
                return;

            TTestOutcome outcome = RunTest(tests[t]);
            if (!self)
                return;
            ShowOutcome(item, outcome);
            if (outcome.Passed) {
                ++counts_.Passed;
            } else {
                ++counts_.Failed;
                suiteFailed = true;
                SetProgressColour(FailedColour());
            }
            progress_->setValue(++done);
            QCoreApplication::processEvents();
            if (!self)
                return;
        }
        Paint(suiteItem, suiteFailed ? QStringLiteral("failed") : QStringLiteral("passed"),
              suiteFailed ? FailedColour() : PassedColour());
    }

    summary_->setText(QStringLiteral("%1 passed, %2 failed").arg(counts_.Passed).arg(counts_.Failed));
    runButton_->setEnabled(true);
    running_ = false;
    ++finishedRuns_;
    emit RunFinished(counts_.Passed, counts_.Failed);
}

void TGUITestRunner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!startedOnShow_) {
        startedOnShow_ = true;
        // Once the window is on screen, so the user sees the run progress.
        QTimer::singleShot(0, this, &TGUITestRunner::Run);
    }
}

void TGUITestRunner::closeEvent(QCloseEvent* event) {
    stopRequested_ = true;
    QWidget::closeEvent(event);
    emit Closed();
}

TTestCounts RunRegisteredTestsGui() {
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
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
        TGUITestRunner runner;
        QEventLoop loop;
        QObject::connect(&runner, &TGUITestRunner::Closed, &loop, &QEventLoop::quit);
        runner.show();
        loop.exec();
        counts = runner.Counts();
    }
    return counts;
}
