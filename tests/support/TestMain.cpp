// One main for every test binary: the widget tests need a QApplication before anything else.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // An installed system settings file must not change what the tests see; tests that want
    // one point XDG_CONFIG_DIRS at their own folder.
    qputenv("XDG_CONFIG_DIRS", "/nonexistent/depthsurvey-tests");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
