#include "platform/smtp/SmtpSubmission.h"

#include "peers/SmtpServer.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using ds::test::SmtpServer;

ds::SmtpSubmission submissionTo(const SmtpServer& server) {
    ds::SmtpSubmission submission;
    submission.host = "localhost";
    submission.port = server.port();
    submission.extraCaPem = ds::test::readFile(server.certificate());
    submission.user = server.options().user;
    submission.password = server.options().password;
    submission.mailFrom = server.options().user;
    submission.rcptTo = "field.office@example.test";
    submission.setMessage("Subject: goodbye check\r\n\r\nbody\r\n");
    return submission;
}

// The goodbye is exchanged when the connection is torn down, outside the exchange's own time
// limit; a server that takes the message but never answers QUIT must not keep the caller.
TEST(SmtpSubmission, UnansweredQuitDoesNotHoldTheCaller) {
    ds::test::TempDir work;
    SmtpServer::Options options;
    options.answerQuit = false;
    const SmtpServer server(work.path() / "smtp", options);
    auto submission = submissionTo(server);
    submission.responseTimeout = std::chrono::seconds(1);

    auto pending = std::async(std::launch::async, [&] { return ds::submitMail(submission); });
    // Far beyond the one-second answer limit, far below the library's own two minutes.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "submitMail still waits for the answer to QUIT";
    const auto result = pending.get();
    EXPECT_EQ(result.outcome, ds::SmtpOutcome::Sent) << result.detail;
    EXPECT_EQ(server.messages().size(), 1u);
    const auto verbs = server.commands();
    ASSERT_FALSE(verbs.empty());
    EXPECT_EQ(verbs.back(), "QUIT");
}

TEST(SmtpSubmission, TheTimeLimitGrowsWithTheMessage) {
    using std::chrono::milliseconds;
    const std::vector<std::pair<std::uint64_t, milliseconds>> cases = {
        {0, milliseconds(60000)},
        {1, milliseconds(61000)},
        {65536, milliseconds(61000)},
        {65537, milliseconds(62000)},
        {10 * 1024 * 1024, milliseconds(60000 + 160000)},
        {200ull * 1024 * 1024, milliseconds(60000 + 3200000)},
    };
    for (const auto& [bytes, limit] : cases)
        EXPECT_EQ(ds::exchangeTimeLimit(bytes), limit) << bytes << " bytes";
}

// What the message reader throws ends the exchange and reaches the caller; the server keeps
// nothing of a message that was never ended.
TEST(SmtpSubmission, AFailedReadAbandonsTheMessage) {
    ds::test::TempDir work;
    const SmtpServer server(work.path() / "smtp");
    auto submission = submissionTo(server);
    submission.messageSize = 100000;
    std::size_t given = 0;
    submission.readMessage = [&](char* buffer, std::size_t capacity) -> std::size_t {
        if (given > 0)
            throw std::runtime_error("the disk went away");
        const std::size_t n = std::min<std::size_t>(capacity, 1000);
        std::fill_n(buffer, n, 'x');
        given += n;
        return n;
    };
    ds::test::expectFailure<std::runtime_error>([&] { ds::submitMail(submission); },
                                                "the disk went away");
    EXPECT_TRUE(server.messages().empty());
}

} // namespace
