// A browser stand-in for xdg-open: records every address (or file) it is given.
#pragma once

#include "support/EnvironmentChange.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ds::test {

// xdg-open on a machine without a desktop session hands the address to $BROWSER; the recorder
// stands in for the browser and keeps the one argument it received, byte for byte, and the
// environment it was started with.
class RecordingBrowser {
public:
    explicit RecordingBrowser(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_ / "urls");
        script_ = folder_ / "browser.sh";
        writeFile(script_, "#!/bin/sh\n"
                           "env > \"" +
                               (folder_ / "environment").string() +
                               ".$$\"\n"
                               "printf '%s' \"$1\" > \"" +
                               (folder_ / "urls").string() +
                               "/part.$$\"\n"
                               "mv \"" +
                               (folder_ / "urls").string() + "/part.$$\" \"" +
                               (folder_ / "urls").string() + "/url.$$\"\n");
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        // No desktop is detected, so xdg-open falls back to $BROWSER.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            environment_.set(name, std::nullopt);
        environment_.set("DBUS_SESSION_BUS_ADDRESS",
                         "unix:path=" + (folder_ / "no-session-bus").string());
        environment_.set("BROWSER", script_.string());
    }

    // The addresses received so far, waiting up to 20 s for the expected count.
    std::vector<std::string> received(std::size_t expected) const {
        std::vector<std::string> urls;
        const QDeadlineTimer deadline(20000);
        while (true) {
            urls.clear();
            for (const auto& entry : std::filesystem::directory_iterator(folder_ / "urls"))
                if (entry.path().filename().string().rfind("url.", 0) == 0)
                    urls.push_back(readFile(entry.path()));
            if (urls.size() >= expected || deadline.hasExpired())
                return urls;
            QTest::qWait(50);
        }
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path script_;
    EnvironmentChange environment_;
};

} // namespace ds::test
