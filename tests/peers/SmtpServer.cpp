/*
 * Runs a Python SMTP server as a child process and reads back what it recorded from files in a
 * shared folder. The constructor makes a fresh certificate, turns the options into script
 * arguments and blocks until the script prints its port, so a constructed object is ready for
 * clients. commands() and messages() read the folder anew on each call and so show what was on
 * disk at that moment. The port helper at the end stands apart from the server and leaves nothing
 * listening.
 */
#include "peers/SmtpServer.h"

#include "peers/PeerProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ds::test {

namespace {

// A file that cannot be opened gives an empty string, not an error, so commands() returns an empty
// list while there is no log yet.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The key is left without a passphrase so that the server can load it unattended. Merged channels
// put openssl's error output into the exception text.
void makeCertificate(const std::filesystem::path& folder) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                              "-keyout", QString::fromStdString((folder / "key.pem").string()),
                              "-out", QString::fromStdString((folder / "cert.pem").string())});
    // The wait is also false when openssl could not be started, and then the exit code is not
    // looked at.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a certificate: " +
                                 openssl.readAll().toStdString());
}

} // namespace

SmtpServer::SmtpServer(const std::filesystem::path& folder, Options options)
    : folder_(folder), certificate_(folder / "cert.pem"), options_(std::move(options)) {
    // The folder must exist before openssl writes the key and certificate into it and before
    // server.err is opened there.
    std::filesystem::create_directories(folder_);
    makeCertificate(folder_);
    const auto script = std::filesystem::path(DS_SOURCE_DIR) / "tests/peers/smtp_server.py";
    QStringList arguments{QString::fromStdString(script.string()),
                          "--cert",
                          QString::fromStdString(certificate_.string()),
                          "--key",
                          QString::fromStdString((folder_ / "key.pem").string()),
                          "--user",
                          QString::fromStdString(options_.user),
                          "--password",
                          QString::fromStdString(options_.password),
                          "--outdir",
                          QString::fromStdString(folder_.string())};
    if (!options_.refusedRecipient.empty())
        arguments << "--refuse-recipient" << QString::fromStdString(options_.refusedRecipient);
    if (!options_.offerStartTls)
        arguments << "--no-starttls";
    if (!options_.answerQuit)
        arguments << "--silent-quit";
    if (!options_.offerAuth)
        arguments << "--no-auth";
    // Tests whether a limit is set, not its value: 0 is passed on as "--size-limit 0", while an
    // unset limit leaves the argument out.
    if (options_.sizeLimit)
        arguments << "--size-limit" << QString::number(*options_.sizeLimit);
    if (!options_.dataReply.empty())
        arguments << "--data-reply" << QString::fromStdString(options_.dataReply);
    // Standard output carries the ready line, so error output goes to a file instead, where it
    // cannot mix with that line and can be quoted when start-up fails.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QString::fromStdString((folder_ / "server.err").string()));
    endWithTestBinary(process_);
    process_.start("/usr/bin/python3", arguments);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("python3 did not start");
    QByteArray line;
    // A read may deliver only part of the line, so pieces are joined until the line end arrives.
    // The 30 s apply to each wait, and a script that exits early ends the wait as well.
    while (!line.endsWith('\n')) {
        if (!process_.waitForReadyRead(30000))
            throw std::runtime_error("SMTP test server did not come up: " +
                                     slurp(folder_ / "server.err"));
        line += process_.readLine();
    }
    // "READY 40123" gives two words and port 40123; other output is reported as it came.
    const auto words = line.trimmed().split(' ');
    if (words.size() != 2 || words[0] != "READY")
        throw std::runtime_error("SMTP test server said " + line.toStdString());
    port_ = words[1].toInt();
}

// Not run when the constructor throws; QProcess's own destructor then kills the child.
SmtpServer::~SmtpServer() {
    stopPeer(process_, 10000); // SIGTERM to this one process id first
}

std::vector<std::string> SmtpServer::commands() const {
    std::vector<std::string> verbs;
    std::istringstream log(slurp(folder_ / "commands.log"));
    for (std::string verb; std::getline(log, verb);)
        verbs.push_back(verb);
    return verbs;
}

std::vector<ReceivedMail> SmtpServer::messages() const {
    std::vector<ReceivedMail> mails;
    // Messages are numbered from 1 without gaps, and the first number lacking a .json file ends
    // the list, even if its .eml is there.
    for (int n = 1;; ++n) {
        const auto stem = folder_ / ("message-" + std::to_string(n));
        if (!std::filesystem::exists(stem.string() + ".json"))
            break;
        const auto json =
            QJsonDocument::fromJson(QByteArray::fromStdString(slurp(stem.string() + ".json")))
                .object();
        ReceivedMail mail{
            slurp(stem.string() + ".eml"), json["mail_from"].toString().toStdString(), {}};
        for (const auto& rcpt : json["rcpt_tos"].toArray())
            mail.rcptTos.push_back(rcpt.toString().toStdString());
        mails.push_back(std::move(mail));
    }
    return mails;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname() then reads back. As
// listen() is not called, a connection to that port is refused.
int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    // Checked only after the close, so the descriptor is released on failure too.
    if (!ok)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

} // namespace ds::test
