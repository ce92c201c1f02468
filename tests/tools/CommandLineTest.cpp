// The programs' command lines as an operator meets them: --help and --version answer and end,
// a usage error is one line and a pointer to --help, every error line names its program once.
#include "archive/SurveyArchive.h"
#include "core/ProgramVersion.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>

namespace {

// What one run left behind. The exit code stays -1 for a program that crashed or was killed, so it
// cannot match the 0, 1 or 2 the tests expect.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts a built program by its path below the build folder and blocks until it ends, so both
// output streams are complete when they are read.
ProgramRun runProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, const std::filesystem::path& workDir) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(workDir.string()));
    process.start(QStringLiteral(DS_BINARY_DIR "/") + program, args);
    // A program that opened its window instead of answering would never end by itself.
    if (!process.waitForFinished(60000)) {
        // The second wait lets the kill take effect before the status and output are read.
        // ADD_FAILURE marks the test failed without leaving the function, so the caller still gets
        // a result.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " did not end";
    }
    // QProcess gives a meaningful exit code only after a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// GoogleTest builds a new fixture for each test, so no test sees another's folder or environment
// changes.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() {
        // Lets the Qt programs start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The fixture never creates none.ini, and the path replaces any settings path inherited
        // from the operator's own environment.
        env.insert(QStringLiteral("DEPTHSURVEY_SETTINGS"),
                   QString::fromStdString((dir.path() / "none.ini").string()));
        env.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"),
                   QString::fromStdString((dir.path() / "archive").string()));
        // Keeps the toolkit's note about a missing runtime folder off standard error.
        const auto runtime = dir.path() / "runtime";
        std::filesystem::create_directories(runtime);
        // The folder must exist before its permissions can be set. Owner-only access (0700) is
        // what the XDG rules ask of a runtime folder.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    }
    ProgramRun run(const QString& program, const QStringList& args) {
        return runProgram(program, args, env, dir.path());
    }

    ds::test::TempDir dir;
    // Starts from the caller's environment, so things like library search paths still reach the
    // programs; the constructor then overrides single entries.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// Each row holds the path below the build folder, then the name the program must print for itself.
const char* const kPrograms[][2] = {
    {"src/ui/depthsurvey", "depthsurvey"},
    {"tools/depthsurvey-scan", "depthsurvey-scan"},
    {"tools/depthsurvey-archive", "depthsurvey-archive"},
    {"tools/depthsurvey-unit", "depthsurvey-unit"},
};

TEST_F(CommandLineTest, HelpAndVersionAnswerAndEnd) {
    for (const auto& [path, name] : kPrograms) {
        SCOPED_TRACE(name);
        const auto version = run(QString::fromLatin1(path), {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        // The version macro is joined to its neighbours as adjacent literals, so it must expand to
        // a quoted string.
        EXPECT_EQ(version.out, std::string(name) + " (Depth Survey) " DS_PROGRAM_VERSION "\n");
        EXPECT_EQ(version.err, "");
        const auto help = run(QString::fromLatin1(path), {QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        // Leaving off the first letter accepts both "Usage: " and "usage: ".
        EXPECT_NE(help.out.find(std::string("sage: ") + name), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // Neither opened the window nor made anything in the working folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "result.csv"));
}

TEST_F(CommandLineTest, AUsageErrorIsOneLineAndAPointerToHelp) {
    struct Case {
        const char* program;
        const char* name;
        QStringList args;
        std::string says;
    };
    // The upper bound in the seed message is 2^64 - 1, the largest unsigned 64-bit value.
    const Case cases[] = {
        {"src/ui/depthsurvey", "depthsurvey", {"--frob"}, "unknown option --frob"},
        {"src/ui/depthsurvey", "depthsurvey", {"survey.csv"}, "takes no arguments, not survey.csv"},
        {"tools/depthsurvey-scan", "depthsurvey-scan", {"--frob"}, "unknown option --frob"},
        {"tools/depthsurvey-scan",
         "depthsurvey-scan",
         {"--seed", "x"},
         "--seed needs a whole number from 0 to 18446744073709551615"},
        {"tools/depthsurvey-archive",
         "depthsurvey-archive",
         {"show", "x"},
         "a survey number is a whole number from 1 up, not \"x\""},
        {"tools/depthsurvey-archive", "depthsurvey-archive", {}, "no command given"},
        {"tools/depthsurvey-unit",
         "depthsurvey-unit",
         {"--port", "x"},
         "--port needs a number from 0 to 65535, not x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.join(' ').toStdString());
        const auto result = run(QString::fromLatin1(c.program), c.args);
        EXPECT_EQ(result.exitCode, 2);
        // Compares the whole stream, so a stray toolkit warning fails too. For scan with --frob it
        // must be "depthsurvey-scan: unknown option --frob", then "Try 'depthsurvey-scan --help'",
        // each ending in a newline.
        EXPECT_EQ(result.err,
                  std::string(c.name) + ": " + c.says + "\nTry '" + c.name + " --help'\n");
        EXPECT_EQ(result.out, "");
    }
}

// Whatever part of a program a message comes from, its line starts with the program's name once.
TEST_F(CommandLineTest, EveryErrorLineNamesItsProgramOnce) {
    struct Case {
        const char* program;
        QStringList args;
        std::string err;
    };
    // The same path the fixture passes in DEPTHSURVEY_ARCHIVE_DIR, since the expected message
    // quotes it.
    const std::string archive = (dir.path() / "archive").string();
    // A temporary, destroyed at the semicolon, so this process no longer holds the archive object
    // when the programs run. With parentheses instead of braces the line would declare a new
    // variable named archive.
    ds::SurveyArchive{archive};
    const Case cases[] = {
        {"tools/depthsurvey-scan", {}, "depthsurvey-scan: Fill the form above to Proceed\n"},
        {"tools/depthsurvey-archive",
         {"send", "999"},
         "depthsurvey-archive: Report not sent: No survey 999 in the archive " + archive + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto result = run(QString::fromLatin1(c.program), c.args);
        // These command lines are well formed but the work fails, which gives 1 where a usage
        // error gives 2.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

} // namespace
