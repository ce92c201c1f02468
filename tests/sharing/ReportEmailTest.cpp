/*
 * Sends reports through a local SMTP server and checks both sides: what the caller gets told and
 * what the server saw. A setup object ties together a temporary folder, the server, settings that
 * match it and a survey record; a test then writes profile.pdf, calls emailReport and reads the
 * server's commands and messages. Failures are table-driven and also state how far the SMTP
 * exchange may go. The last tests cover the note that records whom a report was written for, and
 * the refusal built on it.
 */
#include "sharing/ReportEmail.h"

#include "app/ModuleSettings.h"
#include "checks/ReportMessageCheck.h"
#include "core/CommandFailure.h"
#include "core/WorkingFiles.h"
#include "peers/SmtpServer.h"
#include "sharing/ReportFile.h"
#include "sharing/ReportMessage.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ds::test::SmtpServer;

// Every byte value several times, and a length that leaves a short last base64 line.
std::string binaryReport() {
    // Five rounds of 256 values plus the five closing bytes make 1285, which leaves a remainder of
    // 1 when divided by 3, so the base64 text ends in "==". The closing CRLF, dot, CRLF is SMTP's
    // end-of-data mark: sent unencoded, it would cut the message off.
    std::string bytes;
    for (int round = 0; round < 5; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
    return bytes + "\r\n.\r\n";
}

// Looks for the verb anywhere in the list; its position and how often it occurs do not matter.
bool contains(const std::vector<std::string>& verbs, const std::string& verb) {
    return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

// The starting point is a configuration that delivers, so a test needs to change just the one
// thing it is about. Each instance has its own server, and therefore its own empty lists of
// commands and messages.
struct MailSetup {
    // Declared before the server because the server's folder is made from its path. Destruction
    // runs in reverse, so the server is gone before the folder is.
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

    // The callback must run at least once during a send. How often is left open, since it depends
    // on how the sending is paced.
    int keepAliveCalls = 0;
    testing::internal::CaptureStdout();
    ASSERT_NO_THROW(
        ds::emailReport(setup.record, ds::mailSettings(setup.settings), [&] { ++keepAliveCalls; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(keepAliveCalls, 0);

    // EHLO appears twice because SMTP requires the client to greet again after STARTTLS and forget
    // what was offered in the clear. AUTH comes after the second greeting, so the login travels
    // encrypted.
    const std::vector<std::string> expectedVerbs = {"CONNECT", "EHLO", "STARTTLS", "EHLO",
                                                    "AUTH",    "MAIL", "RCPT",     "DATA"};
    auto verbs = setup.server.commands();
    // A closing QUIT is accepted but not required, so it is taken off before the exact comparison.
    if (!verbs.empty() && verbs.back() == "QUIT")
        verbs.pop_back();
    EXPECT_EQ(verbs, expectedVerbs);

    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, setup.settings.fromaddr);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{setup.record.toaddr});
    ds::test::expectReportMessageAsComposed(mails[0].raw, setup.settings.fromaddr,
                                            setup.record.toaddr, pdf);
}

TEST(ReportEmail, EachPressSendsTheCurrentFileAgain) {
    MailSetup setup;
    ds::test::writeFile("profile.pdf", "%PDF first");
    ds::emailReport(setup.record, ds::mailSettings(setup.settings));
    // The same setup is used for both sends, so the server collects two messages. The second must
    // carry the new content, which would fail if the file were read once and remembered.
    ds::test::writeFile("profile.pdf", "%PDF second");
    ds::emailReport(setup.record, ds::mailSettings(setup.settings));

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
    // An empty file differs from a missing one: it is delivered with an empty attachment, while a
    // missing report is refused.
    ds::test::writeFile("profile.pdf", "");
    ASSERT_NO_THROW(ds::emailReport(setup.record, ds::mailSettings(setup.settings)));
    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    ds::test::expectReportMessage(mails[0].raw, setup.settings.fromaddr, setup.record.toaddr, "");
}

// How far a failed send got at the server.
enum class Reached { Nothing, PlainOnly, TlsOnly, LoginOnly, NoData, DataRefused };

// One way for a send to fail. The server function adjusts the options before the server starts,
// while change runs on the finished setup, after the report has been written. The members with
// defaults come last, so that most rows can end at reached.
struct FailureCase {
    const char* name;
    std::function<void(ds::Settings&, ds::SurveyRecord&)> change;
    // False leaves the name profile.pdf free, so that change can put a folder, a link or a FIFO
    // there, or nothing at all.
    bool reportPresent;
    std::string refusedRecipient;
    // The text PORT in it is replaced by the server's port, which is not known while the table is
    // being built.
    std::string expectedMessage; // a part of the one-line message
    Reached reached;
    bool serverOffersStartTls = true;
    std::function<void(SmtpServer::Options&)> server = {};
    std::string wrongBlame = {}; // must not be in the message
};

// Used both as the server's scripted reply and inside the expected message, so the two cannot
// drift apart.
const std::string kReplyTooBig = "552 5.3.4 Message too big for system";

// The size of the message that carries binaryReport() between the setup's addresses; the
// boundary is as long as every real one.
std::string binaryReportMessageBytes() {
    // The count covers the whole message, not just the report: 1285 bytes become 429 groups of 4,
    // or 1716 base64 characters, before line breaks and headers. That is already above the
    // 1000-byte limit used below. The addresses must be as long as those in the setup, or the
    // expected number would be off.
    return std::to_string(ds::composeReportMessage("surveyor@example.test",
                                                   "field.office@example.test", binaryReport(),
                                                   "===============" + std::string(19, '7') + "==")
                              .size());
}

TEST(ReportEmail, FailuresEndTheCommandWithOneActionableLine) {
    // Rows ending in Reached::Nothing need a problem to be found before connecting, even though a
    // working server is listening in nearly all of them. The later rows let the exchange run
    // further, and some also name a phrase that would send the user after the wrong cause.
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
         "refused the recipient (550 5.1.1 No such user here)", Reached::NoData},
        {"SMTP parameters in the Email id",
         [](auto&, auto& r) { r.toaddr = "rcpt@example.test> NOTIFY=SUCCESS"; }, true, "",
         "Report not sent: the Email id holds \">\" — enter one plain address", Reached::Nothing},
        {"display name in the Email id",
         [](auto&, auto& r) { r.toaddr = "Office<fo@example.test>"; }, true, "",
         "the Email id holds \"<\"", Reached::Nothing},
        {"two recipients", [](auto&, auto& r) { r.toaddr = "a@example.test,b@example.test"; }, true,
         "", "the Email id holds \",\"", Reached::Nothing},
        {"Email id of 1230 characters",
         [](auto&, auto& r) { r.toaddr = std::string(1213, 'r') + "@example.test"; }, true, "",
         "the Email id is longer than 254 characters", Reached::Nothing},
        {"mailRecipient not plain before any scan",
         [](auto& s, auto& r) { s.mailRecipient = r.toaddr = "<office@example.test>"; }, true, "",
         "setting mailRecipient holds \"<\"", Reached::Nothing},
        {"SMTP parameters in fromaddr",
         [](auto& s, auto&) { s.fromaddr = "surveyor@example.test> SIZE=1"; }, true, "",
         "setting fromaddr holds \">\"", Reached::Nothing},
        {"path after smtpServer", [](auto& s, auto&) { s.smtpServer = "localhost/evil"; }, true, "",
         "setting smtpServer holds \"/\" — give only the server's host name", Reached::Nothing},
        {"port in smtpServer", [](auto& s, auto&) { s.smtpServer = "localhost:25"; }, true, "",
         "setting smtpServer holds \":\"", Reached::Nothing},
        {"profile.pdf a link to another file",
         [](auto&, auto&) {
             // The link leads to a readable regular file, so opening it would work and mail a
             // different document. The refusal can come only from noticing the link itself.
             std::filesystem::create_directory("elsewhere");
             ds::test::writeFile("elsewhere/private.pdf", "%PDF not the report");
             std::filesystem::create_symlink("elsewhere/private.pdf", "profile.pdf");
         },
         false, "", "Report not sent: profile.pdf is a link, not the report itself",
         Reached::Nothing},
        {"profile.pdf a dangling link",
         [](auto&, auto&) { std::filesystem::create_symlink("gone.pdf", "profile.pdf"); }, false,
         "", "profile.pdf is a link", Reached::Nothing},
        {"profile.pdf a FIFO", [](auto&, auto&) { ASSERT_EQ(::mkfifo("profile.pdf", 0600), 0); },
         false, "", "profile.pdf is not a file", Reached::Nothing},
        {"report above the advertised SIZE", [](auto&, auto&) {}, true, "",
         "the report is too large for the mail server — the message is " +
             binaryReportMessageBytes() + " bytes, the server takes at most 1000 bytes",
         Reached::LoginOnly, true, [](SmtpServer::Options& o) { o.sizeLimit = 1000; }, "fromaddr"},
        {"report refused as too large after its data", [](auto&, auto&) {}, true, "",
         "the report is too large for the mail server — the message is " +
             binaryReportMessageBytes() + " bytes (" + kReplyTooBig + ")",
         Reached::DataRefused, true,
         [](SmtpServer::Options& o) {
             // With a limit of 0 the client is not held back before DATA, so the refusal comes
             // from the server's reply. The expected text therefore quotes that reply instead of a
             // maximum size.
             o.sizeLimit = 0;
             o.dataReply = kReplyTooBig;
         },
         "try again"},
        {"message refused after its data", [](auto&, auto&) {}, true, "",
         "Report not sent: the mail server refused the message (554 5.7.1 Rejected by policy)",
         Reached::DataRefused, true,
         [](SmtpServer::Options& o) { o.dataReply = "554 5.7.1 Rejected by policy"; }, "try again"},
        {"message deferred after its data", [](auto&, auto&) {}, true, "",
         "did not take the message for now (451 4.3.0 Queue full) — try again later",
         Reached::DataRefused, true,
         [](SmtpServer::Options& o) { o.dataReply = "451 4.3.0 Queue full"; }},
        {"server offers no login", [](auto&, auto&) {}, true, "",
         "mail server localhost:PORT offers no login this program can use", Reached::TlsOnly, true,
         [](SmtpServer::Options& o) { o.offerAuth = false; }, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer::Options options;
        options.refusedRecipient = c.refusedRecipient;
        options.offerStartTls = c.serverOffersStartTls;
        // Most rows leave this function empty, and calling an empty std::function throws. The
        // options must be complete here, because the next step starts the server with them.
        if (c.server)
            options = [&] {
                auto changed = options;
                c.server(changed);
                return changed;
            }();
        // A new setup for every row keeps one row's commands, messages and files out of the next
        // row's checks.
        MailSetup setup(options);
        if (c.reportPresent)
            ds::test::writeFile("profile.pdf", binaryReport());
        // Runs last, so it can overwrite the working settings and record or place something under
        // the report's name.
        c.change(setup.settings, setup.record);

        auto expected = c.expectedMessage;
        // The search is case-sensitive, so "Report" is left alone. With a server on port 40001,
        // "localhost:PORT" becomes "localhost:40001"; the 4 is the length of the placeholder.
        if (const auto at = expected.find("PORT"); at != std::string::npos)
            expected.replace(at, 4, std::to_string(setup.server.port()));
        testing::internal::CaptureStdout();
        // mailSettings is called inside the lambda, so an error raised while the settings are
        // being converted is caught and compared like one from the sending.
        const auto failure = ds::test::expectFailure(
            [&] { ds::emailReport(setup.record, ds::mailSettings(setup.settings)); },
            testing::HasSubstr(expected));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // When nothing was thrown there is no failure to read, so an empty text keeps the
        // remaining checks from dereferencing it.
        const std::string message = failure ? failure->what() : "";
        // The guard is necessary because find with an empty string returns 0, not npos, and would
        // fail each row that names no wrong blame.
        if (!c.wrongBlame.empty()) {
            EXPECT_EQ(message.find(c.wrongBlame), std::string::npos) << message;
        }
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // The password is looked for in every message, because these lines are shown to the user.
        EXPECT_EQ(message.find(setup.server.options().password), std::string::npos) << message;

        const auto verbs = setup.server.commands();
        switch (c.reached) {
        case Reached::Nothing:
            // The server records CONNECT as a command of its own, so an empty list means that not
            // even a connection was opened.
            EXPECT_TRUE(verbs.empty()) << "a connection was made";
            break;
        case Reached::PlainOnly:
            // The password never goes out over a connection that stayed in the clear.
            EXPECT_TRUE(contains(verbs, "EHLO"));
            EXPECT_FALSE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        // Reached by an untrusted certificate and by a server that offers no login. In both cases
        // the credentials must stay unsent, which the absence of AUTH shows.
        case Reached::TlsOnly:
            EXPECT_TRUE(contains(verbs, "STARTTLS"));
            EXPECT_FALSE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        // AUTH was sent, but it need not have succeeded: the wrong password ends here, and so does
        // a report above the advertised size, which is stopped after a good login and before MAIL.
        case Reached::LoginOnly:
            EXPECT_TRUE(contains(verbs, "AUTH"));
            EXPECT_FALSE(contains(verbs, "MAIL"));
            break;
        case Reached::NoData:
            EXPECT_TRUE(contains(verbs, "RCPT"));
            EXPECT_FALSE(contains(verbs, "DATA"));
            break;
        // The content was transmitted and then turned down, so the server must still hold no
        // message, as checked below.
        case Reached::DataRefused:
            EXPECT_TRUE(contains(verbs, "DATA"));
            break;
        }
        EXPECT_TRUE(setup.server.messages().empty());
    }
}

// Stopped before MAIL for the advertised SIZE, the exchange has no reply of its own to show: the
// login's "235" answer says nothing about the size.
TEST(ReportEmail, AReportAboveTheAdvertisedSizeCarriesNoEarlierReply) {
    SmtpServer::Options options;
    options.sizeLimit = 1000;
    MailSetup setup(options);
    ds::test::writeFile("profile.pdf", binaryReport());
    // The full line is given here, where the table uses HasSubstr: a reply added after "1000
    // bytes" would slip past a substring match.
    ds::test::expectFailure(
        [&] { ds::emailReport(setup.record, ds::mailSettings(setup.settings)); },
        "Report not sent: the report is too large for the mail server — the "
        "message is " +
            binaryReportMessageBytes() + " bytes, the server takes at most 1000 bytes");
    EXPECT_TRUE(setup.server.messages().empty());
}

// A report of many pieces, with a short last base64 line, arrives byte for byte.
TEST(ReportEmail, ALargeReportArrivesWhole) {
    MailSetup setup;
    std::string pdf;
    // 816 rounds give 1,048,560 bytes, just under 1 MiB, so a 817th is added and the report is
    // 1,049,845 bytes long. That again leaves a remainder of 1 when divided by 3, and so a padded
    // end.
    while (pdf.size() < 1024 * 1024)
        pdf += binaryReport();
    ds::test::writeFile("profile.pdf", pdf);
    ASSERT_NO_THROW(ds::emailReport(setup.record, ds::mailSettings(setup.settings)));
    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    ds::test::expectReportMessageAsComposed(mails[0].raw, setup.settings.fromaddr,
                                            setup.record.toaddr, pdf);
}

// The report is read while it is sent; a report cut short meanwhile is not sent cut short.
TEST(ReportEmail, AReportThatShrinksWhileSentIsNotDelivered) {
    MailSetup setup;
    ds::test::writeFile("profile.pdf", std::string(512 * 1024, 'r'));
    bool truncated = false;
    ds::test::expectFailure(
        [&] {
            ds::emailReport(setup.record, ds::mailSettings(setup.settings), [&] {
                // std::exchange returns the old value, so the file is cut at the first callback
                // and left alone afterwards. It drops from 524,288 to 1000 bytes while the send is
                // under way, which can be noticed only by comparing against the size found at the
                // start.
                if (!std::exchange(truncated, true))
                    std::filesystem::resize_file("profile.pdf", 1000);
            });
        },
        testing::HasSubstr("profile.pdf became shorter while it was being sent"));
    EXPECT_TRUE(setup.server.messages().empty());
}

// Encoding a large report must not hold it, or its encoding, in memory: the peak resident size
// of a process that sends a 24 MiB report grows by less than half the report (reading it whole
// alone would take all of it). Measured in a child process, whose peak starts where the test
// binary stands now.
TEST(ReportEmail, ALargeReportIsSentInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory resident in its quarantine";
#endif
    SmtpServer::Options roomy;
    // 24 MiB grows to 32 MiB in base64, before line breaks and headers, so the limit has to be
    // well above the report's own size.
    roomy.sizeLimit = 64 * 1024 * 1024;
    MailSetup setup(roomy);
    constexpr std::size_t reportBytes = 24 * 1024 * 1024;
    {
        // The inner scope frees this string before the fork. If it were still held, the child's
        // starting peak would include 24 MiB and hide the growth being measured.
        std::string pdf(reportBytes, '\0');
        // Produces changing bytes cheaply: the first four are 0, 16, 32 and 49.
        for (std::size_t i = 0; i < pdf.size(); ++i)
            pdf[i] = static_cast<char>((i * 131) >> 3);
        ds::test::writeFile("profile.pdf", pdf);
    }
    // The pipe carries the measured growth from the child to the parent, because an exit status
    // has too few bits for it.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        int status = 0;
        // An exception must not leave this block, or the child would carry on through the test
        // framework as a second test run. Status 3 tells the parent that the send failed.
        try {
            ds::emailReport(setup.record, ds::mailSettings(setup.settings));
        } catch (...) {
            status = 3;
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss is a high-water mark in KiB, so memory that was freed again during
        // the send still counts.
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        [[maybe_unused]] auto written = ::write(pipeEnds[1], &grownKiB, sizeof grownKiB);
        ::_exit(status); // no destructors: the server and the folder belong to the parent
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end by now, so if the child dies before writing, the
    // read returns 0 instead of waiting forever.
    long grownKiB = -1;
    const auto got = ::read(pipeEnds[0], &grownKiB, sizeof grownKiB);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Checked before the measurement: the child writes a number even after a failed send, and a
    // small growth would then mean nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the report was not sent";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof grownKiB));
    // 12 * 1024 KiB is 12 MiB, half of the 24 MiB report.
    EXPECT_LT(grownKiB, 12 * 1024) << "peak grew by " << grownKiB << " KiB";

    const auto mails = setup.server.messages();
    ASSERT_EQ(mails.size(), 1u);
    // Base64 of the report alone is exactly 33,554,432 characters, so a larger message shows that
    // the low memory use was not bought by sending less.
    EXPECT_GT(mails[0].raw.size(), reportBytes * 4 / 3);
}

// The note of whom the report was written for reads back exactly, whatever the entries held;
// anything else of that name (a link, a folder, a cut or strange file) is no note at all.
TEST(ReportRecipient, ReadsBackExactlyAndNothingElseCountsAsOne) {
    ds::test::TempDir dir;
    // The entries are chosen to collide with the file format: line breaks, the = separator and the
    // backslash. The last one holds a backslash followed by the letter n, which must not come back
    // as a line break.
    const ds::ReportRecipient recipients[] = {
        {"Ann", "a@example.test"},
        {"Mr.Vardeli ", "b@example.test"},
        {"", ""},
        {"back\\slash, cr\r lf\n and = sign", "d@example.test"},
        {"\\n", "\\r\\"},
    };
    for (const auto& written : recipients) {
        SCOPED_TRACE(written.customer);
        // Each pass writes over the note of the pass before, so replacing an existing note is
        // tested as well.
        ds::writeReportRecipient(ds::kReportRecipientFile, written);
        const auto read = ds::readReportRecipient();
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->customer, written.customer);
        EXPECT_EQ(read->toaddr, written.toaddr);
    }
    // Fixes the stored form: one key=value line per entry, with a line break inside a value
    // written as backslash and n, so that a value cannot start a new line.
    EXPECT_EQ(ds::reportRecipientText({"Ann\n", "a@example.test"}),
              "customer=Ann\\n\ntoaddr=a@example.test\n");

    // Each action leaves something different under the note's name. A missing toaddr line makes
    // the note invalid, whereas an empty toaddr value is valid, as the third recipient above
    // shows. The cut note lacks its final line break, and the oversized one is otherwise well
    // formed.
    const std::pair<const char*, std::function<void()>> notes[] = {
        {"none", [] {}},
        {"a link to a good note",
         [] {
             // The target is a valid note, so the link is the only reason to reject it.
             ds::writeReportRecipient("elsewhere", {"Ann", "a@example.test"});
             std::filesystem::create_symlink("elsewhere", ds::kReportRecipientFile);
         }},
        {"a folder", [] { std::filesystem::create_directory(ds::kReportRecipientFile); }},
        {"cut short",
         [] { ds::test::writeFile(ds::kReportRecipientFile, "customer=Ann\ntoaddr=a@"); }},
        {"no recipient", [] { ds::test::writeFile(ds::kReportRecipientFile, "customer=Ann\n"); }},
        {"a line without =",
         [] { ds::test::writeFile(ds::kReportRecipientFile, "customer=Ann\ntoaddr\n"); }},
        {"an unknown escape",
         [] { ds::test::writeFile(ds::kReportRecipientFile, "customer=A\\x\ntoaddr=a@b.c\n"); }},
        {"far too large",
         [] {
             ds::test::writeFile(ds::kReportRecipientFile,
                                 "customer=" + std::string(100000, 'A') + "\ntoaddr=a@b.c\n");
         }},
    };
    for (const auto& [what, plant] : notes) {
        SCOPED_TRACE(what);
        // remove_all copes with a file, a folder, a link or nothing at all. It also clears the
        // last good note of the loop above, without which the "none" case would find one.
        std::filesystem::remove_all(ds::kReportRecipientFile);
        plant();
        EXPECT_FALSE(ds::readReportRecipient().has_value());
    }
}

TEST(ReportEmail, AReportWrittenForAnotherRecipientIsRefusedWithWhoseItIs) {
    ds::test::TempDir dir;
    // Without a note (a report of an older version) nothing is refused.
    EXPECT_NO_THROW(ds::refuseReportOfAnotherRecipient("b@example.test"));
    ds::writeReportRecipient(ds::kReportRecipientFile, {"Ann", "a@example.test"});
    // The decision rests on the address: the same address passes without the customer's name being
    // given.
    EXPECT_NO_THROW(ds::refuseReportOfAnotherRecipient("a@example.test"));
    // No recipient at all is Send Report's own refusal.
    EXPECT_NO_THROW(ds::refuseReportOfAnotherRecipient(""));
    ds::test::expectFailure(
        [] { ds::refuseReportOfAnotherRecipient("b@example.test"); },
        "Report not sent: profile.pdf here is the report of \"Ann\" for a@example.test, not "
        "for b@example.test — re-send a survey from the Surveys window (Ctrl+H)");
    // A report kept in another folder (an archived survey's) is asked about there.
    std::filesystem::create_directory("survey");
    // The new folder holds no note, so nothing is refused there, although the note in the current
    // folder names someone else.
    EXPECT_NO_THROW(ds::refuseReportOfAnotherRecipient("b@example.test", "survey"));

    // One line, whatever the entries held.
    ds::writeReportRecipient(ds::kReportRecipientFile, {"Ann\nSmith", ""});
    // The line break in the name is shown as a space, and the empty address is worded as "no
    // recipient".
    ds::test::expectFailure([] { ds::refuseReportOfAnotherRecipient("b@example.test"); },
                            "Report not sent: profile.pdf here is the report of \"Ann Smith\" for "
                            "no recipient, not for "
                            "b@example.test — re-send a survey from the Surveys window (Ctrl+H)");
    // Without a customer name, the quoted part is left out of the sentence instead of appearing as
    // empty quotes.
    ds::writeReportRecipient(ds::kReportRecipientFile, {"", "a@example.test"});
    ds::test::expectFailure([] { ds::refuseReportOfAnotherRecipient("b@example.test"); },
                            "Report not sent: profile.pdf here is the report for "
                            "a@example.test, not for b@example.test — re-send a survey from "
                            "the Surveys window (Ctrl+H)");
}

} // namespace
