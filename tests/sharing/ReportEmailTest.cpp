#include "sharing/ReportEmail.h"

#include "core/CommandFailure.h"
#include "peers/SmtpServer.h"
#include "sharing/ReportMessageCheck.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using ds::test::SmtpServer;

// Every byte value several times, and a length that leaves a short last base64 line.
std::string binaryReport() {
    std::string bytes;
    for (int round = 0; round < 5; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
    return bytes + "\r\n.\r\n";
}

bool contains(const std::vector<std::string>& verbs, const std::string& verb) {
    return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

struct MailSetup {
    ds::test::TempDir work;
    SmtpServer server;
    ds::Settings settings;
    ds::SurveyRecord record;

    explicit MailSetup(SmtpServer::Options options = {})
        : server(work.path() / "smtp", std::move(options)) {
        settings.smtpServer = "localhost";
        settings.smtpPort = server.port();
        settings.smtpCaFile = server.certificate().string();
        settings.fromaddr = server.options().user;
        settings.mailPassword = server.options().password;
        record.toaddr = "field.office@example.test";
    }
};

TEST(ReportEmail, DeliversTheReportOverStartTlsWithLogin) {
    MailSetup setup;
    const auto pdf = binaryReport();
    ds::test::writeFile("profile.pdf", pdf);

    int keepAliveCalls = 0;
    testing::internal::CaptureStdout();
    ASSERT_NO_THROW(ds::emailReport(setup.record, setup.settings, [&] { ++keepAliveCalls; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(keepAliveCalls, 0);

    const std::vector<std::string> expectedVerbs = {"CONNECT", "EHLO", "STARTTLS", "EHLO",
                                                    "AUTH",    "MAIL", "RCPT",     "DATA"};
    auto verbs = setup.server.commands();
    if (!verbs.empty() && verbs.back() == "QUIT")
        verbs.pop_back();
    EXPECT_EQ(verbs, expectedVerbs);

    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, setup.settings.fromaddr);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{setup.record.toaddr});
    const auto boundary = ds::test::expectReportMessage(mails[0].raw, setup.settings.fromaddr,
                                                        setup.record.toaddr, pdf);
    // Nothing was added, dropped or re-encoded on the way.
    EXPECT_EQ(mails[0].raw, ds::composeReportMessage(setup.settings.fromaddr, setup.record.toaddr,
                                                     pdf, boundary));
}

TEST(ReportEmail, EachPressSendsTheCurrentFileAgain) {
    MailSetup setup;
    ds::test::writeFile("profile.pdf", "%PDF first");
    ds::emailReport(setup.record, setup.settings);
    ds::test::writeFile("profile.pdf", "%PDF second");
    ds::emailReport(setup.record, setup.settings);

    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 2u);
    const auto first = ds::test::expectReportMessage(mails[0].raw, setup.settings.fromaddr,
                                                     setup.record.toaddr, "%PDF first");
    const auto second = ds::test::expectReportMessage(mails[1].raw, setup.settings.fromaddr,
                                                      setup.record.toaddr, "%PDF second");
    EXPECT_NE(first, second) << "every message gets its own boundary";
}

TEST(ReportEmail, AnEmptyReportIsSentAsItIs) {
    MailSetup setup;
    ds::test::writeFile("profile.pdf", "");
    ASSERT_NO_THROW(ds::emailReport(setup.record, setup.settings));
    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    ds::test::expectReportMessage(mails[0].raw, setup.settings.fromaddr, setup.record.toaddr, "");
}

// How far a failed send got at the server.
enum class Reached { Nothing, PlainOnly, TlsOnly, LoginOnly, NoData };

struct FailureCase {
    const char* name;
    std::function<void(ds::Settings&, ds::SurveyRecord&)> change;
    bool reportPresent;
    std::string refusedRecipient;
    std::string expectedMessage; // a part of the one-line message
    Reached reached;
    bool serverOffersStartTls = true;
};

TEST(ReportEmail, FailuresEndTheCommandWithOneActionableLine) {
    const std::vector<FailureCase> cases = {
        {"no profile.pdf", [](auto&, auto&) {}, false, "",
         "Report not sent: no profile.pdf — run a Profile Scan first", Reached::Nothing},
        {"a folder named profile.pdf",
         [](auto&, auto&) { std::filesystem::create_directory("profile.pdf"); }, false, "",
         "Report not sent: profile.pdf is not a file", Reached::Nothing},
        {"empty recipient", [](auto&, auto& r) { r.toaddr.clear(); }, true, "",
         "Report not sent: no recipient — enter an Email id and run a Profile Scan",
         Reached::Nothing},
        {"recipient with a line break",
         [](auto&, auto& r) { r.toaddr = "a@example.test\r\nRCPT TO:<b@example.test>"; }, true, "",
         "line break", Reached::Nothing},
        {"recipient with a bare LF", [](auto&, auto& r) { r.toaddr = "a@example.test\nBcc: b"; },
         true, "", "line break", Reached::Nothing},
        {"sender with a control character",
         [](auto& s, auto&) { s.fromaddr += std::string("\x01"); }, true, "",
         "setting fromaddr holds a line break or control character", Reached::Nothing},
        {"recipient outside ASCII", [](auto&, auto& r) { r.toaddr = "b\xc3\xbcro@example.test"; },
         true, "", "outside ASCII", Reached::Nothing},
        {"smtpServer not set", [](auto& s, auto&) { s.smtpServer.clear(); }, true, "",
         "smtpServer is not set", Reached::Nothing},
        {"fromaddr not set", [](auto& s, auto&) { s.fromaddr.clear(); }, true, "",
         "fromaddr is not set", Reached::Nothing},
        {"mailPassword not set", [](auto& s, auto&) { s.mailPassword.clear(); }, true, "",
         "mailPassword is not set", Reached::Nothing},
        {"smtpCaFile unreadable", [](auto& s, auto&) { s.smtpCaFile = "/nonexistent/ca.pem"; },
         true, "", "smtpCaFile /nonexistent/ca.pem", Reached::Nothing},
        {"server not listening",
         [](auto& s, auto&) { s.smtpPort = ds::test::unusedLoopbackPort(); }, true, "",
         "cannot be reached", Reached::Nothing},
        {"server without STARTTLS", [](auto&, auto&) {}, true, "", "offers no STARTTLS",
         Reached::PlainOnly, false},
        {"certificate not trusted", [](auto& s, auto&) { s.smtpCaFile.clear(); }, true, "",
         "the certificate of localhost is not trusted", Reached::TlsOnly},
        {"certificate for another host name", [](auto& s, auto&) { s.smtpServer = "127.0.0.1"; },
         true, "", "the certificate of 127.0.0.1 is not trusted", Reached::TlsOnly},
        {"wrong password", [](auto& s, auto&) { s.mailPassword = "wrong-Pa55"; }, true, "",
         "refused the login of surveyor@example.test — check fromaddr and mailPassword",
         Reached::LoginOnly},
        {"recipient refused", [](auto&, auto&) {}, true, "field.office@example.test",
         "refused the recipient", Reached::NoData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer::Options options;
        options.refusedRecipient = c.refusedRecipient;
        options.offerStartTls = c.serverOffersStartTls;
        MailSetup setup(options);
        if (c.reportPresent)
            ds::test::writeFile("profile.pdf", binaryReport());
        c.change(setup.settings, setup.record);

        std::string message;
        testing::internal::CaptureStdout();
        try {
            ds::emailReport(setup.record, setup.settings);
            ADD_FAILURE() << "no failure reported";
        } catch (const ds::CommandFailure& failure) {
            message = failure.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(message.find(c.expectedMessage), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.find(setup.server.options().password), std::string::npos) << message;

        const auto verbs = setup.server.commands();
        switch (c.reached) {
        case Reached::Nothing:
            EXPECT_TRUE(verbs.empty()) << "a connection was made";
            break;
        case Reached::PlainOnly:
            // The password never goes out over a connection that stayed in the clear.
            EXPECT_TRUE(contains(verbs, "EHLO"));
            EXPECT_FALSE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        case Reached::TlsOnly:
            EXPECT_TRUE(contains(verbs, "STARTTLS"));
            EXPECT_FALSE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        case Reached::LoginOnly:
            EXPECT_TRUE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        case Reached::NoData:
            EXPECT_TRUE(contains(verbs, "RCPT"));
            EXPECT_FALSE(contains(verbs, "DATA"));
            break;
        }
        EXPECT_TRUE(setup.server.messages().empty());
    }
}

} // namespace
