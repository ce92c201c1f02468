// Hands one finished message to an SMTP submission server: STARTTLS required, the server's
// certificate checked, login, one sender, one recipient. Knows nothing about what is being sent.
#pragma once

#include "core/KeepAlive.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ds {

// Fills buffer with up to capacity further bytes of the message and returns how many; 0 at its
// end. It may throw: the exchange is then abandoned without ending the message, so the server
// discards what it got, and submitMail rethrows the exception.
using MessageReader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

struct SmtpSubmission {
    std::string host;
    int port = 587;
    // PEM certificates trusted in addition to the system's store; empty for the system store alone.
    std::string extraCaPem;
    std::string user;
    std::string password;
    std::string mailFrom;
    std::string rcptTo;
    // The message with CR LF line ends, headers and body, read while it is being sent, and its
    // exact size in bytes (announced to servers that take SIZE).
    MessageReader readMessage;
    std::uint64_t messageSize = 0;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{60000};
    // Longest wait for any one answer, QUIT included: the goodbye is exchanged after the total
    // time limit no longer applies, and a server that never answers it must not hold the caller.
    std::chrono::seconds responseTimeout{15};

    // Sends text as the whole message.
    void setMessage(std::string text);
};

enum class SmtpOutcome {
    Sent,
    Unreachable,          // no connection: name unknown, refused, no route
    TimedOut,             // connected or connecting, but the exchange took too long
    NoStartTls,           // the server does not offer STARTTLS
    CertificateUntrusted, // certificate not trusted or not issued for the host
    TlsFailed,            // the TLS handshake failed for another reason
    NoLoginOffered,       // the server offers no AUTH over the secure connection
    LoginRefused,
    SenderRefused,
    RecipientRefused,
    TooLarge,        // larger than the server's advertised SIZE, or refused with 552
    MessageRefused,  // refused for good (5xx) at DATA or after the data
    MessageDeferred, // refused for now (4xx) at DATA or after the data
    Failed           // anything else; detail says what
};

struct SmtpResult {
    SmtpOutcome outcome = SmtpOutcome::Failed;
    std::string detail; // libcurl's description, free of the password; empty when sent
    // The server's last answer ("554 5.7.1 Rejected"), printable ASCII only, shortened; empty
    // when it gave none, or when the client stopped the exchange itself before MAIL.
    std::string serverReply;
    // The SIZE the server advertised after STARTTLS, when it gave a fixed one.
    std::optional<std::uint64_t> sizeLimit;
};

// Blocks until the exchange ends, calling keepAlive at least every 50 ms meanwhile. Sends no
// MAIL when the server offers no login or advertises a SIZE below the message's.
SmtpResult submitMail(const SmtpSubmission& submission, const KeepAlive& keepAlive = {});

// The time limit for a whole exchange that sends messageBytes: 60 s, plus one second for every
// started 64 KiB of the message, so a slow but steady upload of a large report can finish.
std::chrono::milliseconds exchangeTimeLimit(std::uint64_t messageBytes);

// The system's trusted certificates as PEM text (the CA bundle libcurl was built with), or empty
// when the system keeps none in a single file.
std::string systemCaBundle();

} // namespace ds
