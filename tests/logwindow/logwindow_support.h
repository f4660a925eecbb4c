// Helpers shared by the log window tests: image and line checks, waiting for the event loop.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTreeView>
#include <QIcon>

#include <functional>
#include <vector>

#include "qt/logwindow/unLogFormTree.h"
#include "platform/codepage.h"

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

// The line's text without its "nn:ss:zzz " time, which must be there.
inline QString Body(const TLogLine* node) {
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\d "));
    EXPECT_NE(node, nullptr);
    if (!node)
        return QString();
    EXPECT_TRUE(time.match(node->Text).hasMatch()) << node->Text.toStdString();
    return node->Text.mid(10);
}

inline int TopLevelCount(const TFormLog& form) { return form.FModel->rowCount(); }

// The line at `row` of the top level as the view shows the model: newest first.
inline TLogLine* TopLevel(const TFormLog& form, int row) { return form.FModel->Node(form.FModel->index(row, 0)); }

// A line's child at `row`, as the view shows it.
inline TLogLine* Child(const TFormLog& form, const TLogLine* node, int row) {
    return form.FModel->Node(form.FModel->index(row, 0, form.FModel->IndexOf(node)));
}

inline QIcon Icon(const TFormLog& form, const TLogLine* node) {
    return form.FModel->data(form.FModel->IndexOf(node), Qt::DecorationRole).value<QIcon>();
}

inline std::vector<QString> TopLevelBodies(const TFormLog& form) {
    std::vector<QString> out;
    for (int i = 0; i < TopLevelCount(form); ++i)
        out.push_back(Body(TopLevel(form, i)));
    return out;
}

inline bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class LogWindow : public ::testing::Test {
protected:
    void SetUp() override { platform::SetAnsiCodePage("UTF-8"); }
    void TearDown() override { platform::ResetAnsiCodePage(); }
};

}  // namespace logwindow_test
