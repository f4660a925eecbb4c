// Helpers shared by the tests of the log window's Qt side: a window over the widget, image and
// line checks, waiting for the event loop.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "qt/logwindow/unLogFormTree.h"

namespace logwindow_test {

inline const QColor kWhite(255, 255, 255);
inline const QColor kSquares[5] = {QColor(198, 198, 198), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 255),
                                   QColor(255, 0, 0)};

// Every pixel of a 16 x 16 image: the square at 4..11 in `square`, white around it.
inline void ExpectSquareImage(const QImage& image, const QColor& square) {
    ASSERT_EQ(image.size(), QSize(16, 16));
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
            if (QColor(image.pixel(x, y)) != (inside ? square : kWhite))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// A log window with its Qt widget, as the factory makes it.
struct QtLogWindow {
    std::unique_ptr<TFormLog> form;
    TLogWindowWidget* widget = nullptr;
    QtLogWindow() {
        TLogWindowParts parts = MakeLogWindowParts();
        widget = static_cast<TLogWindowWidget*>(parts.View.get());
        form = std::make_unique<TFormLog>(std::move(parts.View), parts.Thread, std::move(parts.Timer));
    }
    TFormLog* operator->() const { return form.get(); }
};

// The text of a row of the view without its "nn:ss:zzz " time, which must be there.
inline QString Body(const QModelIndex& index) {
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\d "));
    const QString text = index.data().toString();
    EXPECT_TRUE(time.match(text).hasMatch()) << text.toStdString();
    return text.mid(10);
}

// The bodies of the rows the view shows at the top level, top first.
inline std::vector<QString> ShownBodies(const TLogWindowWidget& widget) {
    std::vector<QString> out;
    const QAbstractItemModel& model = *widget.FTree->model();
    for (int row = 0; row < model.rowCount(); ++row)
        out.push_back(Body(model.index(row, 0)));
    return out;
}

inline bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The window shown and active with the tree in focus, so that its keys reach it as a user's would.
inline void Focus(TLogWindowWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.FTree->setFocus();
    ASSERT_TRUE(WaitFor([&] { return widget.FTree->hasFocus(); }));
}

class LogWindow : public ::testing::Test {
protected:
    void SetUp() override { platform::SetAnsiCodePage("UTF-8"); }
    void TearDown() override { platform::ResetAnsiCodePage(); }
};

}  // namespace logwindow_test
