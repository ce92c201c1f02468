#include "platform/smtp/SmtpSubmission.h"

#include "peers/SmtpServer.h"
#include "support/TempDir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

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
    submission.message = "Subject: goodbye check\r\n\r\nbody\r\n";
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

} // namespace
