// The graphical runner of the self-test pack: a window with the tree of suites and tests.
#pragma once
#include <QColor>
#include <QWidget>

#include "framework/TestFramework.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Lists every registered suite with its tests, runs them all when it first opens and again on
// each press of Run, and shows each test's result in its colour with the failure message.
class TGUITestRunner : public QWidget {
    Q_OBJECT
public:
    enum Column { ColName, ColResult, ColMessage };

    explicit TGUITestRunner(QWidget* parent = nullptr);
    ~TGUITestRunner() override;

    // Runs every registered test, continuing after failures; ignored while a run is going on.
    // Closing the window during a run stops it after the test in progress.
    void Run();
    bool Running() const { return running_; }
    // Counts of the latest run (so far, while it goes on) and how many runs have ended.
    TTestCounts Counts() const { return counts_; }
    int FinishedRuns() const { return finishedRuns_; }

    QTreeWidget* Tree() const { return tree_; }
    QPushButton* RunButton() const { return runButton_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* Summary() const { return summary_; }

    static QColor PassedColour() { return QColor(0, 128, 0); }
    static QColor FailedColour() { return QColor(255, 0, 0); }

signals:
    void RunFinished(int passed, int failed);
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillTree();
    void ShowOutcome(QTreeWidgetItem* item, const TTestOutcome& outcome);
    void SetProgressColour(const QColor& colour);

    QTreeWidget* tree_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    TTestCounts counts_;
    int finishedRuns_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool startedOnShow_ = false;
};

// Shows the runner, which starts a run at once, and runs the event loop until the window is
// closed; returns the counts of the latest run. Makes a QApplication for the while when the
// process has none.
TTestCounts RunRegisteredTestsGui();
