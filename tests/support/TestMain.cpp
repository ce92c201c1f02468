// One main for every test binary: the widget tests need a QApplication before anything else.
#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    // Every scan archives its survey: no test, and no program a test starts, may reach the real
    // ~/.local/share. Tests that look at the archive name their own folder.
    std::string data =
        (std::filesystem::temp_directory_path() / "depthsurvey-data-XXXXXX").string();
    if (!mkdtemp(data.data()))
        return 1;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("DEPTHSURVEY_ARCHIVE_DIR", (data + "/depthsurvey").c_str(), 1);
    // Window sizes and column widths are kept there: never the operator's own.
    setenv("XDG_STATE_HOME", (data + "/state").c_str(), 1);
    struct RemoveAtExit {
        std::string folder;
        ~RemoveAtExit() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removeAtExit{data};

    // Only the fonts scripts/setup installs, whatever else this machine has: window sizes, text
    // widths and the faces a report embeds must not depend on it. Programs the tests start
    // inherit it.
    setenv("FONTCONFIG_FILE", DS_TEST_FONTS_CONF, 1);

    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // An installed system settings file must not change what the tests see; tests that want
    // one point XDG_CONFIG_DIRS at their own folder.
    qputenv("XDG_CONFIG_DIRS", "/nonexistent/depthsurvey-tests");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
