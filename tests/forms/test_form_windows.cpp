// Tests of the forms' Qt windows: TfmMain's widget as its resource says, the window's geometry
// and state through Qt, closing, and the program's icon on the windows.
#include "ui/ui_forms_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeView>

#include <cstdlib>
#include <memory>
#include <string>

#include "qt/forms/unFormWindow_qt.h"
#include "qt/logwindow/unLogFormTree.h"
#include "qt/platform/first_frame.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/forms/Nord_Form.h"
#include "ui/forms/unFormWindow.h"
#include "ui/forms/unMain.h"
#include "ui/unToolkit.h"
#include "platform/automation.h"
#include "xml/unXml.h"

namespace {

using namespace forms_test;

void SetChild(TNordXmlNode1& node, const char16_t* name, const char16_t* text) {
    node.FindOrAddChild(name)->SetText(text);
}

class QtForms : public MainForm {
protected:
    void SetUp() override {
        MainForm::SetUp();
        InstallQtFormWindows();
    }
    void TearDown() override {
        SetFormWindowFactory(nullptr);
        MainForm::TearDown();
    }
};

TEST_F(QtForms, TfmMainsWidgetIsBuiltFromItsResource) {
    TfmMain form;
    QWidget* widget = FormWidget(form);
    ASSERT_NE(widget, nullptr);
    // What a second start looks for.
    EXPECT_STREQ(widget->metaObject()->className(), "TfmMain");
    EXPECT_EQ(widget->objectName(), QStringLiteral("fmMain"));
    EXPECT_EQ(widget->pos(), QPoint(192, 107));
    EXPECT_EQ(widget->size(), QSize(341, 293));
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("ZE_Dadadi"));
    // "MS Sans Serif", height -11: the desktop's sans-serif face at 11 pixels.
    EXPECT_EQ(widget->font().pixelSize(), 11);
    EXPECT_EQ(widget->font().styleHint(), QFont::SansSerif);
    auto* button = widget->findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent(), widget);
    EXPECT_EQ(button->text(), QStringLiteral("Создать робота"));
    EXPECT_EQ(button->geometry(), QRect(0, 0, 161, 25));
    EXPECT_FALSE(widget->isVisible()) << "the owner shows it";

    // Pressing the button changes nothing.
    button->click();
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("ZE_Dadadi"));
    EXPECT_EQ(form.FOwnedLogDocuments, nullptr);
    EXPECT_EQ(form.FConfigDocument, nullptr);
}

TEST_F(QtForms, PlacementThroughQtRoundTripsAndKeepsTheNormalBoundsOfAMaximizedWindow) {
    TFormLayout layout;
    layout.Bounds = TBounds{30, 40, 200, 100};
    layout.Caption = u"Окно";
    TNordForm form(layout);
    ASSERT_NE(FormWidget(form), nullptr);
    TNordXmlNode1 node;
    form.FPlacementNode = &node;
    ASSERT_TRUE(form.SavePlacement());

    TNordForm other;
    ASSERT_NE(FormWidget(other), nullptr);
    other.FPlacementNode = &node;
    ASSERT_TRUE(other.LoadPlacement());
    EXPECT_EQ(FormWidget(other)->pos(), QPoint(30, 40));
    EXPECT_EQ(FormWidget(other)->size(), QSize(200, 100));
    EXPECT_EQ(FormWidget(other)->windowTitle(), QStringLiteral("Окно"));

    // A maximized restore places the window at the stored bounds first.
    SetChild(node, u"WindowState", u"2");
    TNordForm maximized;
    maximized.FPlacementNode = &node;
    ASSERT_TRUE(maximized.LoadPlacement());
    EXPECT_EQ(maximized.Window().State(), wsMaximized);
    EXPECT_EQ(FormWidget(maximized)->normalGeometry().size(), QSize(200, 100));
}

TEST_F(QtForms, QtsWindowStatesAreTheRecordsThree) {
    struct Case {
        Qt::WindowStates qt;
        TWindowState state;
    };
    const Case cases[] = {
        {Qt::WindowNoState, wsNormal},
        {Qt::WindowMinimized, wsMinimized},
        {Qt::WindowMaximized, wsMaximized},
        {Qt::WindowFullScreen, wsMaximized},
        // Minimized from a maximized window is still minimized.
        {Qt::WindowMinimized | Qt::WindowMaximized, wsMinimized},
    };
    TNordForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.qt));
        FormWidget(form)->setWindowState(c.qt);
        EXPECT_EQ(form.Window().State(), c.state);
    }
    for (TWindowState state : {wsMaximized, wsMinimized, wsNormal}) {
        form.Window().SetState(state);
        EXPECT_EQ(form.Window().State(), state);
    }
}

TEST_F(QtForms, ClosingTheWidgetTellsTheForm) {
    TfmMain form;
    int closes = 0;
    form.OnClose = [&] { ++closes; };
    form.Show();
    EXPECT_TRUE(FormWidget(form)->isVisible());
    FormWidget(form)->close();  // as the user would
    EXPECT_EQ(closes, 1);
    form.Show();
    form.Close();
    EXPECT_FALSE(FormWidget(form)->isVisible());
    EXPECT_EQ(closes, 2);
}

// Every window of the program carries its icon: the window manager shows it in the task bar.
// As in a windowed start, the main form's first frame comes first: the log window's widgets and
// the icon wait for it, and the log window then shows what was logged meanwhile.
TEST_F(QtForms, FormCreateShowsTheProgramsLogWindowAfterTheFirstFrameAndBothCarryTheProgramsIcon) {
    SetFormWindowFactory(nullptr);
    QApplication::setWindowIcon(QIcon());
    // What the program does at its start; the log service is not what this test is about.
    platform::HoldUntilFirstFrame(60000);
    toolkit::InstallHooks("ZE_Dadadi_test_forms");
    platform::SetAutomationFactory(nullptr);
    platform::SetCommandLineArgs({});
    testsupport::EnvScope env;
    env.Set("ZE_DADADI_CONTROLLER", (temp_ / "missing/libController.so").c_str());
    ASSERT_NE(GetProgramWebots(), nullptr);

    auto form = std::make_unique<TfmMain>();
    form->Show();
    QWidget* main = FormWidget(*form);
    ASSERT_NE(main, nullptr);
    auto logWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("Сообщения программы")) return dynamic_cast<TLogWindowWidget*>(w);
        return static_cast<TLogWindowWidget*>(nullptr);
    };
    TLogWindowWidget* log = logWindow();
    ASSERT_NE(log, nullptr) << "the hub's window exists from the program's start";
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(log->FTree, nullptr) << "its widgets are not made before the main form's first frame";
    EXPECT_TRUE(QApplication::windowIcon().isNull());

    for (int i = 0; i < 500 && (QApplication::windowIcon().isNull() || !log->isVisible()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(main->windowIcon().isNull());
    // The picture itself, compiled in, not only a name.
    EXPECT_EQ(main->windowIcon().pixmap(48, 48).size(), QSize(48, 48));
    ASSERT_TRUE(log->isVisible()) << "FormCreate shows the program's hub";
    ASSERT_NE(log->FTree, nullptr);
    EXPECT_GT(log->FTree->model()->rowCount(), 0) << "the lines logged before its widgets were made";
    EXPECT_FALSE(log->windowIcon().isNull());
    EXPECT_EQ(log->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

    // As at the end of the windowed mode: the program goes first, then the form.
    FreeProgramWebots();
    SetLogWindowFactory(nullptr);
    form.reset();
    EXPECT_FALSE(platform::PathExists(exeDir() + "Configs"));
}

}  // namespace
