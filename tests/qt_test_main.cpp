// Entry point of the Qt test programs: one QApplication for every test, offscreen under CTest.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // GoogleTest takes its own flags first; Qt then sees what is left.
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
