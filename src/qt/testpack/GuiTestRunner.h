// The graphical runner's window in Qt: a view of TGUITestRunner with the tree of suites and
// tests, the Run button, the progress bar and the summary.
#pragma once
#include <QColor>
#include <QWidget>

#include "framework/TestFramework.h"
#include "ui/testpack/GuiTestRunner.h"
#include "ui/testpack/unTestRunnerView.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TGUITestRunnerWindow : public QWidget, public TTestRunnerView {
    Q_OBJECT
public:
    enum Column { ColName, ColResult, ColMessage };

    explicit TGUITestRunnerWindow(QWidget* parent = nullptr);
    ~TGUITestRunnerWindow() override;

    TGUITestRunner& Runner() { return runner_; }

    QTreeWidget* Tree() const { return tree_; }
    QPushButton* RunButton() const { return runButton_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* Summary() const { return summary_; }

    static QColor Colour(TRunnerColour colour) { return QColor(colour.Red, colour.Green, colour.Blue); }

    void ShowTree(const std::vector<TRunnerSuiteRows>& suites) override;
    void ShowRow(int suite, int test, const TRunnerRow& row) override;
    void ScrollTo(int suite, int test) override;
    void ShowProgress(int done, int total, TRunnerColour colour) override;
    void ShowRunning(bool running) override;
    void ShowSummary(const std::u16string& text) override;
    void Pump() override;
    void Later(std::function<void()> task) override;
    void RunFinished(const TTestCounts& counts) override;

signals:
    void RunEnded(int passed, int failed);
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QTreeWidgetItem* Item(int suite, int test) const;

    QTreeWidget* tree_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    // Last, so it goes first: nothing of a run on the stack touches the widgets after that.
    TGUITestRunner runner_{*this};
};

// Shows the runner, which starts a run at once, and runs the event loop until the window is
// closed; returns the counts of the latest run. Makes a QApplication for the while when the
// process has none.
TTestCounts RunRegisteredTestsGui();
