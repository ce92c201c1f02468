/*
 * Runs a program to its end and records a GoogleTest failure, giving back an empty string, when it
 * does not end normally with code 0.
 */
#include "support/ToolRun.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace ds::test {

std::string runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The time limit is tested first: exit status and code mean something only after the process
    // has ended.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

QString pathArgument(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace ds::test
