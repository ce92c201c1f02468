// A real submission server on 127.0.0.1 for tests: STARTTLS and login required, a self-signed
// certificate for "localhost", every message and every command verb recorded in a folder.
#pragma once

#include <QProcess>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ds::test {

struct ReceivedMail {
    std::string raw; // as received, CR LF line ends
    std::string mailFrom;
    std::vector<std::string> rcptTos;
};

class SmtpServer {
public:
    struct Options {
        std::string user = "surveyor@example.test";
        std::string password = "s3cret-Pa55";
        std::string refusedRecipient; // RCPT TO of this address is answered with 550
        bool offerStartTls = true;    // false: no STARTTLS, but AUTH offered in the clear
        bool answerQuit = true;       // false: QUIT is never answered
        bool offerAuth = true;        // false: no AUTH in any EHLO answer, MAIL still needs a login
        // The SIZE advertised and enforced: unset for the server's own 32 MiB, 0 for none at all.
        std::optional<std::uint64_t> sizeLimit;
        // When set, the reply to the end of every message ("554 5.7.1 Rejected"); nothing is kept.
        std::string dataReply;
    };

    // Makes the certificate, starts the server and waits until it accepts connections.
    // Throws std::runtime_error when it does not come up.
    explicit SmtpServer(const std::filesystem::path& folder, Options options);
    explicit SmtpServer(const std::filesystem::path& folder) : SmtpServer(folder, Options{}) {}
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& certificate() const { return certificate_; }
    const Options& options() const { return options_; }

    // The command verbs seen so far, in order; "CONNECT" opens each connection.
    std::vector<std::string> commands() const;
    std::vector<ReceivedMail> messages() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path certificate_;
    Options options_;
    QProcess process_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int unusedLoopbackPort();

} // namespace ds::test
