// The Qt toolkit as the entry point starts it. Each test is a process of its own under CTest, and
// makes the one application object of its process through the toolkit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QString>

#include "ui/unToolkit.h"

namespace {

int g_argc = 1;
char g_name[] = "ZE_Dadadi";
char* g_argv[] = {g_name, nullptr};

// Qt's own dialogs are Russian in the Russian program, whatever the user's locale.
TEST(QtToolkit, QtsOwnDialogsSpeakRussian) {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << file.toStdString() << " is missing: install qt6-translations-l10n (scripts/setup)";
    std::string why;
    auto app = toolkit::StartApplication(g_argc, g_argv, toolkit::TStart::SelfTest, why);
    ASSERT_TRUE(app) << why;
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(u8"Отмена"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
}

}  // namespace
