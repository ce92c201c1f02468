#include "sharing/ReportEmail.h"

#include "core/CommandFailure.h"
#include "platform/smtp/SmtpSubmission.h"

#include <QByteArray>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ds {

namespace {

constexpr const char* kReportFile = "profile.pdf";
constexpr std::size_t kBase64LineLength = 76;

// A control character in an address would end the header or the SMTP command early and let the
// rest pass as further headers or commands.
bool holdsControlCharacter(const std::string& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Without SMTPUTF8 an address outside ASCII could not be carried faithfully.
bool holdsNonAscii(const std::string& text) {
    for (const unsigned char c : text)
        if (c > 0x7f)
            return true;
    return false;
}

std::string makeBoundary() {
    // Base64 lines never contain "=" except at their end and the text part is fixed, so a run
    // of "=" with random digits never occurs inside a part.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<int> digit(0, 9);
    std::string boundary(15, '=');
    for (int i = 0; i < 19; ++i)
        boundary += static_cast<char>('0' + digit(random));
    return boundary + "==";
}

std::string readReport() {
    const std::string unreadable = "Report not sent: profile.pdf cannot be read — check its "
                                   "permissions or run a Profile Scan";
    std::error_code error;
    const auto type = std::filesystem::status(kReportFile, error).type();
    if (type == std::filesystem::file_type::not_found)
        throw CommandFailure("Report not sent: no profile.pdf — run a Profile Scan first");
    if (error)
        throw CommandFailure(unreadable);
    // A folder of that name opens fine and reads as nothing, which would mail an empty report.
    if (type != std::filesystem::file_type::regular)
        throw CommandFailure("Report not sent: profile.pdf is not a file — remove it and run a "
                             "Profile Scan");
    std::ifstream in(kReportFile, std::ios::binary);
    std::string bytes;
    std::array<char, 65536> chunk;
    while (in) {
        in.read(chunk.data(), chunk.size());
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    // An empty report is still a report; only an open or read error is not.
    if (!in.is_open() || in.bad())
        throw CommandFailure(unreadable);
    return bytes;
}

std::string readCaFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    if (!in || bytes.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        throw CommandFailure("Report not sent: smtpCaFile " + path +
                             " holds no readable PEM certificate — correct the setting");
    return bytes.str();
}

void checkAddress(const std::string& address, const std::string& what, const std::string& fix) {
    if (holdsControlCharacter(address))
        throw CommandFailure("Report not sent: " + what +
                             " holds a line break or control character — " + fix);
    if (holdsNonAscii(address))
        throw CommandFailure("Report not sent: " + what + " holds characters outside ASCII — " +
                             fix);
}

[[noreturn]] void reportFailure(const SmtpResult& result, const Settings& settings) {
    const std::string server = settings.smtpServer + ":" + std::to_string(settings.smtpPort);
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
        throw CommandFailure("Report not sent: the certificate of " + settings.smtpServer +
                             " is not trusted — check smtpServer, or name its CA in smtpCaFile");
    case SmtpOutcome::TlsFailed:
        throw CommandFailure("Report not sent: no secure connection to " + server +
                             " — check smtpServer and smtpPort");
    case SmtpOutcome::LoginRefused:
        throw CommandFailure("Report not sent: the mail server refused the login of " +
                             settings.fromaddr + " — check fromaddr and mailPassword");
    case SmtpOutcome::SenderRefused:
        throw CommandFailure("Report not sent: the mail server refused the sender " +
                             settings.fromaddr + " — check fromaddr");
    case SmtpOutcome::RecipientRefused:
        throw CommandFailure("Report not sent: the mail server refused the recipient — correct "
                             "the Email id and run a Profile Scan");
    case SmtpOutcome::MessageRefused:
        throw CommandFailure("Report not sent: the mail server refused the message — ask the "
                             "server's administrator");
    case SmtpOutcome::Sent:
    case SmtpOutcome::Failed:
        break;
    }
    throw CommandFailure("Report not sent: " + result.detail + " — try again");
}

} // namespace

std::string base64Lines(const std::string& bytes) {
    const QByteArray encoded =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    std::string lines;
    lines.reserve(static_cast<std::size_t>(encoded.size()) * 78 / 76 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength) {
        if (at > 0)
            lines += "\r\n";
        lines.append(encoded.constData() + at,
                     std::min<std::size_t>(kBase64LineLength, encoded.size() - at));
    }
    return lines;
}

std::string composeReportMessage(const std::string& fromaddr, const std::string& toaddr,
                                 const std::string& pdfBytes, const std::string& boundary) {
    const std::string crlf = "\r\n";
    const std::string delimiter = crlf + "--" + boundary;
    std::string message;
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + crlf;
    message += "MIME-Version: 1.0" + crlf;
    message += "From: " + fromaddr + crlf;
    message += "To: " + toaddr + crlf;
    message += "Subject: Survey Report Attached" + crlf;
    message += crlf;
    // The line end before each delimiter belongs to the delimiter, so the sentence keeps none.
    message += "--" + boundary + crlf;
    message += "Content-Type: text/plain; charset=\"us-ascii\"" + crlf;
    message += "MIME-Version: 1.0" + crlf;
    message += "Content-Transfer-Encoding: 7bit" + crlf;
    message += crlf;
    message += "Survet Report attached for your Reference";
    message += delimiter + crlf;
    message += "Content-Type: application/octet-stream" + crlf;
    message += "MIME-Version: 1.0" + crlf;
    message += "Content-Transfer-Encoding: base64" + crlf;
    message += std::string("Content-Disposition: attachment; filename= ") + kReportFile + crlf;
    message += crlf;
    message += base64Lines(pdfBytes);
    message += delimiter + "--" + crlf;
    return message;
}

void emailReport(const SurveyRecord& record, const Settings& settings, const KeepAlive& keepAlive) {
    requireSetting(settings, &Settings::smtpServer);
    requireSetting(settings, &Settings::fromaddr);
    requireSetting(settings, &Settings::mailPassword);
    if (record.toaddr.empty())
        throw CommandFailure(
            "Report not sent: no recipient — enter an Email id and run a Profile Scan");
    checkAddress(settings.fromaddr, "setting fromaddr", "correct it in the settings");
    checkAddress(record.toaddr, "the recipient address",
                 "correct the Email id and run a Profile Scan");

    const auto pdf = readReport();

    SmtpSubmission submission;
    submission.host = settings.smtpServer;
    submission.port = settings.smtpPort;
    if (!settings.smtpCaFile.empty())
        submission.extraCaPem = readCaFile(settings.smtpCaFile);
    submission.user = settings.fromaddr;
    submission.password = settings.mailPassword;
    submission.mailFrom = settings.fromaddr;
    submission.rcptTo = record.toaddr;
    submission.message =
        composeReportMessage(settings.fromaddr, record.toaddr, pdf, makeBoundary());

    const auto result = submitMail(submission, keepAlive);
    if (result.outcome != SmtpOutcome::Sent)
        reportFailure(result, settings);
}

} // namespace ds
