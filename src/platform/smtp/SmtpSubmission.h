// Hands one finished message to an SMTP submission server: STARTTLS required, the server's
// certificate checked, login, one sender, one recipient. Knows nothing about what is being sent.
#pragma once

#include "core/KeepAlive.h"

#include <chrono>
#include <string>

namespace ds {

struct SmtpSubmission {
    std::string host;
    int port = 587;
    // PEM certificates trusted in addition to the system's store; empty for the system store alone.
    std::string extraCaPem;
    std::string user;
    std::string password;
    std::string mailFrom;
    std::string rcptTo;
    std::string message; // CR LF line ends, headers and body
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{60000};
    // Longest wait for any one answer, QUIT included: the goodbye is exchanged after the total
    // time limit no longer applies, and a server that never answers it must not hold the caller.
    std::chrono::seconds responseTimeout{15};
};

enum class SmtpOutcome {
    Sent,
    Unreachable,          // no connection: name unknown, refused, no route
    TimedOut,             // connected or connecting, but the exchange took too long
    NoStartTls,           // the server does not offer STARTTLS
    CertificateUntrusted, // certificate not trusted or not issued for the host
    TlsFailed,            // the TLS handshake failed for another reason
    LoginRefused,
    SenderRefused,
    RecipientRefused,
    MessageRefused,
    Failed // anything else; detail says what
};

struct SmtpResult {
    SmtpOutcome outcome = SmtpOutcome::Failed;
    std::string detail; // libcurl's description, free of the password; empty when sent
};

// Blocks until the exchange ends, calling keepAlive at least every 50 ms meanwhile.
SmtpResult submitMail(const SmtpSubmission& submission, const KeepAlive& keepAlive = {});

// The system's trusted certificates as PEM text (the CA bundle libcurl was built with), or empty
// when the system keeps none in a single file.
std::string systemCaBundle();

} // namespace ds
