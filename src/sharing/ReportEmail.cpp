/*
 * Sends profile.pdf as a mail to the survey's recipient, and turns whatever goes wrong into one
 * line for the operator. emailReport checks settings and recipient, opens the report, fills an
 * SmtpSubmission and hands it to submitMail, which pulls the message through a callback. An
 * outcome other than Sent goes to reportFailure, which throws the matching line.
 * refuseReportOfAnotherRecipient is a separate check that compares the note beside the report with
 * the expected recipient; emailReport does not call it.
 */
#include "sharing/ReportEmail.h"

#include "core/CommandFailure.h"
#include "platform/smtp/SmtpSubmission.h"
#include "sharing/MailAddress.h"
#include "sharing/ReportFile.h"
#include "sharing/ReportMessage.h"
#include "sharing/ReportMessageReader.h"

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace ds {

namespace {

std::string makeBoundary() {
    // Base64 lines never contain "=" except at their end and the text part is fixed, so a run
    // of "=" with random digits never occurs inside a part.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<int> digit(0, 9);
    // The result is 36 characters long: 15 "=", 19 random digits and 2 more "=".
    std::string boundary(15, '=');
    for (int i = 0; i < 19; ++i)
        boundary += static_cast<char>('0' + digit(random));
    return boundary + "==";
}

// Returns the whole file, once it has been read and contains at least one certificate header. The
// certificate itself is not parsed here, so a damaged one gets past this check.
std::string readCaFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    // A file that could not be opened and one without the header give the same message, since the
    // operator has the same setting to correct in both cases.
    if (!in || bytes.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        throw CommandFailure("Report not sent: smtpCaFile " + path +
                             " holds no readable PEM certificate — correct the setting");
    return bytes.str();
}

// Reads the settings' value members directly, so emailReport calls get() on them first. The order
// is server, sender, recipient, and only the first problem is reported.
void checkSettingsAndRecipient(const SurveyRecord& record, const MailSettings& settings) {
    if (const auto problem = hostNameProblem(settings.server.value); !problem.empty())
        throw CommandFailure("Report not sent: setting smtpServer " + problem +
                             " — give only the server's host name (the port goes in smtpPort)");
    if (const auto problem = plainAddressProblem(settings.fromaddr.value); !problem.empty())
        throw CommandFailure("Report not sent: setting fromaddr " + problem +
                             " — give one plain address like name@example.com");
    // A bad recipient can come from two places, and the message must point to the one the operator
    // can change. Equality with mailRecipient is what tells them apart, so an Email id typed
    // identically is also reported as the setting.
    if (const auto problem = plainAddressProblem(record.toaddr); !problem.empty()) {
        // Until a scan takes the Email id, the recipient is the mailRecipient setting.
        if (record.toaddr == settings.mailRecipient)
            throw CommandFailure("Report not sent: setting mailRecipient " + problem +
                                 " — give one plain address like name@example.com");
        throw CommandFailure("Report not sent: the Email id " + problem +
                             " — enter one plain address like name@example.com and run a "
                             "Profile Scan");
    }
}

// Brings its own leading space, so it can be appended directly; without a reply it adds nothing
// and leaves no empty brackets.
std::string withReply(const SmtpResult& result) {
    return result.serverReply.empty() ? std::string() : " (" + result.serverReply + ")";
}

// Throws on every path, as [[noreturn]] promises. The switch has no default, which lets a compiler
// warn when a new SmtpOutcome has no case. The server's own reply is added only for refusals,
// where it can explain the decision.
[[noreturn]] void reportFailure(const SmtpResult& result, const MailSettings& settings,
                                std::uint64_t messageSize) {
    const std::string server = settings.server.value + ":" + std::to_string(settings.port);
    switch (result.outcome) {
    case SmtpOutcome::Unreachable:
        throw CommandFailure("Report not sent: mail server " + server +
                             " cannot be reached — check smtpServer, smtpPort and the network");
    case SmtpOutcome::TimedOut:
        throw CommandFailure("Report not sent: mail server " + server +
                             " did not answer in time — check the network and try again");
    case SmtpOutcome::NoStartTls:
        throw CommandFailure("Report not sent: mail server " + server +
                             " offers no STARTTLS — use a submission server with STARTTLS");
    case SmtpOutcome::CertificateUntrusted:
        throw CommandFailure("Report not sent: the certificate of " + settings.server.value +
                             " is not trusted — check smtpServer, or name its CA in smtpCaFile");
    case SmtpOutcome::TlsFailed:
        throw CommandFailure("Report not sent: no secure connection to " + server +
                             " — check smtpServer and smtpPort");
    case SmtpOutcome::NoLoginOffered:
        throw CommandFailure("Report not sent: mail server " + server +
                             " offers no login this program can use — use a submission server "
                             "that offers AUTH after STARTTLS");
    case SmtpOutcome::LoginRefused:
        throw CommandFailure("Report not sent: the mail server refused the login of " +
                             settings.fromaddr.value + " — check fromaddr and mailPassword");
    case SmtpOutcome::SenderRefused:
        throw CommandFailure("Report not sent: the mail server refused the sender " +
                             settings.fromaddr.value + withReply(result) + " — check fromaddr");
    case SmtpOutcome::RecipientRefused:
        throw CommandFailure("Report not sent: the mail server refused the recipient" +
                             withReply(result) + " — correct the Email id and run a Profile Scan");
    // The limit is named only if the result has one; the message's own size is always given. That
    // size is the encoded mail, which is larger than profile.pdf itself.
    case SmtpOutcome::TooLarge:
        throw CommandFailure(
            "Report not sent: the report is too large for the mail server — the message is " +
            std::to_string(messageSize) + " bytes" +
            (result.sizeLimit
                 ? ", the server takes at most " + std::to_string(*result.sizeLimit) + " bytes"
                 : std::string()) +
            withReply(result));
    case SmtpOutcome::MessageRefused:
        throw CommandFailure("Report not sent: the mail server refused the message" +
                             withReply(result));
    case SmtpOutcome::MessageDeferred:
        throw CommandFailure("Report not sent: the mail server did not take the message for now" +
                             withReply(result) + " — try again later");
    // Both leave the switch for the general line below, which relies on result.detail for the
    // reason. emailReport does not call this function for Sent; the case is listed to keep the
    // switch complete.
    case SmtpOutcome::Sent:
    case SmtpOutcome::Failed:
        break;
    }
    throw CommandFailure("Report not sent: " + result.detail + " — try again");
}

} // namespace

void emailReport(const SurveyRecord& record, const MailSettings& settings,
                 const KeepAlive& keepAlive, const std::filesystem::path& folder) {
    // get() fails on a setting that is missing, so these three come before anything that uses
    // their values. The references stay valid because settings outlives the call.
    const std::string& server = settings.server.get();
    const std::string& fromaddr = settings.fromaddr.get();
    const std::string& password = settings.password.get();
    if (record.toaddr.empty())
        throw CommandFailure(
            "Report not sent: no recipient — enter an Email id and run a Profile Scan");
    checkSettingsAndRecipient(record, settings);

    // The report is opened before the connection, so a missing or unsuitable file is reported
    // without contacting the server. The reader takes over the open file, and the recipient was
    // checked above because it goes into the message frame.
    auto reader = std::make_shared<ReportMessageReader>(
        ReportFile::open(folder), reportMessageFrame(fromaddr, record.toaddr, makeBoundary()));

    SmtpSubmission submission;
    submission.host = server;
    submission.port = settings.port;
    if (!settings.caFile.empty())
        submission.extraCaPem = readCaFile(settings.caFile);
    submission.user = fromaddr;
    submission.password = password;
    submission.mailFrom = fromaddr;
    submission.rcptTo = record.toaddr;
    submission.messageSize = reader->size();
    // The lambda holds its own share of the reader, so the open report lives as long as the
    // callback does. Each call continues where the last one stopped.
    submission.readMessage = [reader](char* buffer, std::size_t capacity) {
        return reader->read(buffer, capacity);
    };
    // The time limit follows from the message size, so messageSize must be set first.
    submission.totalTimeout = exchangeTimeLimit(submission.messageSize);

    const auto result = submitMail(submission, keepAlive);
    if (result.outcome != SmtpOutcome::Sent)
        reportFailure(result, settings, submission.messageSize);
}

// Guards against mailing one customer's report to another. It compares the note
// readReportRecipient finds with the recipient of the latest scan, and throws only when both exist
// and differ.
void refuseReportOfAnotherRecipient(const std::string& recipient,
                                    const std::filesystem::path& folder) {
    // Without a recipient the send is refused anyway, with its own line.
    const auto written = recipient.empty() ? std::nullopt : readReportRecipient(folder);
    // The comparison is exact, so a difference in upper and lower case alone counts as another
    // recipient. A missing or unusable note lets the report through.
    if (!written || written->toaddr == recipient)
        return;
    // The message stays one line whatever the entries held.
    const auto oneLine = [](std::string text) {
        // Each CR or LF becomes one space, so the length stays the same and a CR LF pair leaves
        // two spaces.
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        return text;
    };
    // Customer and recipient may each be empty in the note; the wording then drops the name, or
    // says "for no recipient".
    const std::string whose =
        written->customer.empty() ? std::string() : " of \"" + oneLine(written->customer) + "\"";
    const std::string forWhom =
        written->toaddr.empty() ? " for no recipient" : " for " + oneLine(written->toaddr);
    throw CommandFailure("Report not sent: profile.pdf here is the report" + whose + forWhom +
                         ", not for " + oneLine(recipient) +
                         " — re-send a survey from the Surveys window (Ctrl+H)");
}

} // namespace ds
