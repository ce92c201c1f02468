// The environment of a scanning program a test starts as a child process.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>

namespace ds::test {

// This process's environment with: no settings file (a name in `dir` that does not exist), no
// Wi-Fi join, the unit at `unitAddress`, example map and maker sites, no display, and a runtime
// folder of its own in `dir`.
inline QProcessEnvironment scanEnvironment(const std::filesystem::path& dir,
                                           const QString& unitAddress) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"),
               QString::fromStdString((dir / "no-settings.ini").string()));
    env.insert(QStringLiteral("DEPTHSURVEY_WIFI_CONTROL"), QStringLiteral("none"));
    env.insert(QStringLiteral("DEPTHSURVEY_UNIT_ADDRESS"), unitAddress);
    env.insert(QStringLiteral("DEPTHSURVEY_MAKER_SITE"), QStringLiteral("https://maker.example"));
    env.insert(QStringLiteral("DEPTHSURVEY_MAP_BASE"), QStringLiteral("https://maps.example"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    return env;
}

} // namespace ds::test
