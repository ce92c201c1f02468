/*
 * Tests the simulator executable from outside, as a child process: its listening line, its answer
 * to a GET, its exit codes and its messages. Tests that need a running simulator ask for port 0
 * and learn the real port from the line it prints, so parallel runs do not collide. The final pair
 * works together: one test starts this same binary again with a filter and an environment
 * variable, and the other is what runs inside that copy and kills itself, leaving the first to
 * watch the simulator disappear.
 */
#include "peers/UnitSimulator.h"

#include "peers/PeerProcess.h"
#include "platform/http/HttpClient.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The path is a string literal supplied by the build through the macro.
const QString kSimulator = QStringLiteral(DS_UNIT_SIMULATOR);

struct ProcessRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// For runs that end by themselves. An exit code of -1 means that the process crashed or was still
// running after ten seconds.
ProcessRun runToEnd(const QStringList& arguments) {
    QProcess process;
    ds::test::endWithTestBinary(process);
    process.start(kSimulator, arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(UnitSimulator, AnswersTheProbeAndStopsCleanlyOnSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        ds::test::endWithTestBinary(process);
        process.start(kSimulator, {"--port", "0"});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Output can arrive in pieces, so this waits until a complete line is buffered.
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(10000)) << "no listening line";
        const std::string line = process.readLine().toStdString();
        std::smatch match;
        ASSERT_TRUE(
            std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+)\n)")))
            << line;
        const int port = std::stoi(match[1].str());
        EXPECT_GT(port, 0);

        const auto response = ds::httpGet("http://127.0.0.1:" + std::to_string(port) + "/");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "Tolvane3D unit ready\n");

        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        // A normal exit with code 0 means that the simulator handled the signal; the default
        // action would have ended it as a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

TEST(UnitSimulator, UsageErrorsExitWithTwo) {
    // Covers a missing value, a port that is not a number, ports above and below the valid range,
    // an unknown option and a stray argument.
    const std::vector<QStringList> cases = {
        {"--port"}, {"--port", "x"}, {"--port", "70000"}, {"--port", "-1"},
        {"--bind"}, {"--verbose"},   {"extra"},
    };
    for (const auto& arguments : cases) {
        const ProcessRun run = runToEnd(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        // One line naming the fault, one pointing at the help.
        EXPECT_EQ(run.err.rfind("depthsurvey-unit: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nTry 'depthsurvey-unit --help'\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const ProcessRun help = runToEnd({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: depthsurvey-unit"), std::string::npos);
}

TEST(UnitSimulator, PortInUseIsAFailure) {
    QProcess first;
    ds::test::endWithTestBinary(first);
    first.start(kSimulator, {"--port", "0"});
    ASSERT_TRUE(first.waitForStarted(10000));
    while (!first.canReadLine())
        ASSERT_TRUE(first.waitForReadyRead(10000));
    const std::string line = first.readLine().toStdString();
    const std::string port = line.substr(line.rfind(':') + 1, line.size() - line.rfind(':') - 2);
    const ProcessRun second = runToEnd({"--port", QString::fromStdString(port)});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen"), std::string::npos);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

// True while `pid` runs; a zombie waiting for a parent that does not reap has ended.
bool running(qint64 pid) {
    // The line reads like "123 (name) S ...". The name may itself contain a parenthesis, so the
    // last one is sought, and the state letter stands two places after it. A line too short to
    // hold a state counts as running.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] != 'Z';
}

// The simulator a test started ends with its test binary even when the binary is killed (a
// timeout) and no destructor runs. The binary runs itself, with only the case below, as that
// killed test binary.
TEST(UnitSimulator, EndsWithAKilledTestBinary) {
    QProcess test;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DS_KILLED_TEST_BINARY"), QStringLiteral("1"));
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=KilledTestBinary.StartsASimulatorAndIsKilled")});
    ASSERT_TRUE(test.waitForFinished(30000));
    // The copy must have died from its own SIGKILL; a normal exit would mean that it was skipped
    // or failed early.
    EXPECT_EQ(test.exitStatus(), QProcess::CrashExit);
    const std::string out = test.readAllStandardOutput().toStdString();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, std::regex(R"(simulator pid (\d+)\n)"))) << out;
    const qint64 pid = std::stoll(match[1].str());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The simulator ends a little after its parent, so its state is polled for up to ten seconds.
    while (running(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(running(pid)) << "the simulator outlived its test binary";
    if (running(pid)) // not this test's leak either
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(KilledTestBinary, StartsASimulatorAndIsKilled) {
    // In an ordinary run of the whole suite the variable is unset, and this skip keeps the test
    // from killing the real test binary.
    if (!std::getenv("DS_KILLED_TEST_BINARY"))
        GTEST_SKIP() << "only as the killed test binary of EndsWithAKilledTestBinary";
    ds::test::UnitSimulator unit;
    ASSERT_FALSE(unit.start().isEmpty()) << unit.banner();
    // The flush of std::endl is needed: SIGKILL discards buffered output, and the outer test would
    // not find the pid.
    std::cout << "simulator pid " << unit.processId() << std::endl;
    ::raise(SIGKILL);
}

} // namespace
