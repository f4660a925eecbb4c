// Entry point of the Qt test programs: one QApplication for every test, offscreen under CTest.
#include <gtest/gtest.h>

#include <QApplication>

// Qt is not built for ThreadSanitizer: its own threads (the image and font workers) look racy
// through the memory interceptors alone. Races are looked for in our code, which is built for it.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

int main(int argc, char** argv) {
    // GoogleTest takes its own flags first; Qt then sees what is left.
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the tests before it runs them, without the tests' environment: that listing
    // must not need a display either.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
