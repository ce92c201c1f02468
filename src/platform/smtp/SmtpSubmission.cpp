#include "platform/smtp/SmtpSubmission.h"

#include "platform/curl/CurlGlobal.h"
#include "platform/curl/CurlHandles.h"
#include "platform/smtp/SmtpReplies.h"

#include <array>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

namespace ds {

namespace {

std::string readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string serverUrl(const std::string& host, int port) {
    // An IPv6 literal needs brackets inside a URL.
    const bool ipv6Literal = host.find(':') != std::string::npos;
    return "smtp://" + (ipv6Literal ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Why the exchange was stopped before MAIL, when it was.
enum class Stopped { No, NoLoginOffered, TooLarge };

struct Exchange {
    const SmtpSubmission* submission = nullptr;
    CurlEasy easy{curl().easy_init()};
    CurlList recipients;
    std::string url;
    std::string caBundle;
    std::array<char, CURL_ERROR_SIZE> error{};
    SmtpReplies replies;
    Stopped stopped = Stopped::No;
    std::uint64_t messageBytesRead = 0;
    bool messageEnded = false;
    std::exception_ptr readFailure;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* userData) {
    auto* x = static_cast<Exchange*>(userData);
    try {
        const size_t n = x->submission->readMessage(buffer, size * count);
        x->messageBytesRead += n;
        // libcurl stops asking once it has the announced size, so the end may never read as 0.
        if (n == 0 || x->messageBytesRead >= x->submission->messageSize)
            x->messageEnded = true;
        return n;
    } catch (...) {
        // Aborting leaves the message unended, so the server drops what it received.
        x->readFailure = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// Only the lines the server sends, and the verbs of the client's commands, are looked at: the
// client's lines carry the login.
int watchExchange(CURL*, curl_infotype type, char* data, size_t size, void* userData) {
    auto* x = static_cast<Exchange*>(userData);
    if (type == CURLINFO_HEADER_IN)
        x->replies.serverLine(std::string_view(data, size));
    else if (type == CURLINFO_HEADER_OUT)
        x->replies.clientCommand(std::string_view(data, size));
    return 0;
}

// Runs after the login, right before MAIL: the last chance to stop without handing anything over.
int beforeMail(void* userData, char*, char*, int, int) {
    auto* x = static_cast<Exchange*>(userData);
    if (!x->replies.authOffered()) {
        // libcurl goes on without a login when none is offered; the account's password would
        // then be unused and the server would take the message as from anyone.
        x->stopped = Stopped::NoLoginOffered;
        return CURL_PREREQFUNC_ABORT;
    }
    if (const auto limit = x->replies.sizeLimit(); limit && x->submission->messageSize > *limit) {
        x->stopped = Stopped::TooLarge;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

int replyCodeAfter(std::string_view error, std::string_view prefix) {
    if (!error.starts_with(prefix))
        return 0;
    error.remove_prefix(prefix.size());
    while (!error.empty() && (error.front() == ':' || error.front() == ' '))
        error.remove_prefix(1);
    int code = 0;
    for (const char c : error.substr(0, 3)) {
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

SmtpOutcome refusalOfMessage(int code) {
    if (code == 552)
        return SmtpOutcome::TooLarge;
    if (code >= 400 && code < 500)
        return SmtpOutcome::MessageDeferred;
    return SmtpOutcome::MessageRefused;
}

SmtpOutcome classify(CURLcode code, const Exchange& x) {
    if (x.stopped == Stopped::NoLoginOffered)
        return SmtpOutcome::NoLoginOffered;
    if (x.stopped == Stopped::TooLarge)
        return SmtpOutcome::TooLarge;
    switch (code) {
    case CURLE_OK:
        return SmtpOutcome::Sent;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return SmtpOutcome::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpOutcome::TimedOut;
    case CURLE_USE_SSL_FAILED:
        return SmtpOutcome::NoStartTls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
        return SmtpOutcome::CertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return SmtpOutcome::TlsFailed;
    case CURLE_LOGIN_DENIED:
        // libcurl also says "login denied" when it found no mechanism it could use and so never
        // tried.
        return x.replies.authSent() ? SmtpOutcome::LoginRefused : SmtpOutcome::NoLoginOffered;
    default:
        break;
    }
    // libcurl reports a refused envelope only through its error text.
    const std::string_view error(x.error.data());
    if (const int reply = replyCodeAfter(error, "MAIL failed"))
        return reply == 552 ? SmtpOutcome::TooLarge : SmtpOutcome::SenderRefused;
    if (replyCodeAfter(error, "RCPT failed"))
        return SmtpOutcome::RecipientRefused;
    if (const int reply = replyCodeAfter(error, "DATA failed"))
        return refusalOfMessage(reply);
    // The answer to the end of the data is only "a weird reply" to libcurl.
    if (x.messageEnded && x.replies.lastCode() >= 400)
        return refusalOfMessage(x.replies.lastCode());
    return SmtpOutcome::Failed;
}

bool configure(Exchange& x, const SmtpSubmission& s) {
    CURL* const h = x.easy.get();
    x.submission = &s;
    x.url = serverUrl(s.host, s.port);
    x.recipients.reset(curl().slist_append(nullptr, s.rcptTo.c_str()));
    if (!x.recipients || !s.readMessage)
        return false;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl().easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_ERRORBUFFER, x.error.data());
    set(CURLOPT_URL, x.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "smtp");
    set(CURLOPT_PROXY, ""); // submission goes straight to the server, never through a proxy
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.extraCaPem.empty()) {
        // A CA blob replaces libcurl's CA file, so the system bundle goes into the blob too;
        // the system's CA directory keeps applying as before.
        x.caBundle = systemCaBundle() + "\n" + s.extraCaPem + "\n";
        curl_blob blob{x.caBundle.data(), x.caBundle.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_USERNAME, s.user.c_str());
    set(CURLOPT_PASSWORD, s.password.c_str());
    set(CURLOPT_MAIL_FROM, s.mailFrom.c_str());
    set(CURLOPT_MAIL_RCPT, x.recipients.get());
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_READFUNCTION, &readMessage);
    set(CURLOPT_READDATA, &x);
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(s.messageSize));
    set(CURLOPT_DEBUGFUNCTION, &watchExchange);
    set(CURLOPT_DEBUGDATA, &x);
    set(CURLOPT_VERBOSE, 1L); // feeds watchExchange; nothing is printed
    set(CURLOPT_PREREQFUNCTION, &beforeMail);
    set(CURLOPT_PREREQDATA, &x);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(s.totalTimeout.count()));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.responseTimeout.count()));
    return ok;
}

} // namespace

void SmtpSubmission::setMessage(std::string text) {
    messageSize = text.size();
    auto rest = std::make_shared<std::string>(std::move(text));
    readMessage = [rest, at = std::size_t{0}](char* buffer, std::size_t capacity) mutable {
        const std::size_t n = std::min(capacity, rest->size() - at);
        rest->copy(buffer, n, at);
        at += n;
        return n;
    };
}

std::chrono::milliseconds exchangeTimeLimit(std::uint64_t messageBytes) {
    constexpr std::uint64_t step = 64 * 1024;
    const std::uint64_t steps = messageBytes / step + (messageBytes % step ? 1 : 0);
    return std::chrono::milliseconds(60000) + std::chrono::seconds(steps);
}

std::string systemCaBundle() {
    if (!curlGlobalInitFailure().empty())
        return {};
    const curl_version_info_data* info = curl().version_info(CURLVERSION_NOW);
    if (info && info->cainfo) {
        auto bundle = readWholeFile(info->cainfo);
        if (!bundle.empty())
            return bundle;
    }
    for (const char* path : {"/etc/ssl/certs/ca-certificates.crt",
                             "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem"}) {
        auto bundle = readWholeFile(path);
        if (!bundle.empty())
            return bundle;
    }
    return {};
}

SmtpResult submitMail(const SmtpSubmission& submission, const KeepAlive& keepAlive) {
    if (const auto& failure = curlGlobalInitFailure(); !failure.empty())
        return {SmtpOutcome::Failed, "the mail library could not be set up: " + failure, {}, {}};
    Exchange exchange;
    const CurlMulti multi{curl().multi_init()};
    if (!exchange.easy || !multi || !configure(exchange, submission))
        return {SmtpOutcome::Failed, "the mail library could not be set up", {}, {}};
    CURLcode code = CURLE_OK;
    {
        const CurlAttachment attachment(multi.get(), exchange.easy.get());
        if (!attachment.attached())
            return {SmtpOutcome::Failed, "the mail library could not be set up", {}, {}};

        int running = 1;
        while (running > 0) {
            if (curl().multi_perform(multi.get(), &running) != CURLM_OK)
                return {SmtpOutcome::Failed, "the mail library failed", {}, {}};
            if (keepAlive)
                keepAlive();
            if (running > 0 && curl().multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK)
                return {SmtpOutcome::Failed, "the mail library failed", {}, {}};
        }

        int queued = 0;
        while (const CURLMsg* message = curl().multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == exchange.easy.get())
                code = message->data.result;
    }
    if (exchange.readFailure)
        std::rethrow_exception(exchange.readFailure);

    const std::string_view error(exchange.error.data());
    // Stopped before MAIL, the last reply is the login's: it says nothing about why.
    const bool stoppedHere = exchange.stopped != Stopped::No;
    SmtpResult result{classify(code, exchange),
                      {},
                      stoppedHere ? std::string() : exchange.replies.lastReply(),
                      exchange.replies.sizeLimit()};
    if (result.outcome != SmtpOutcome::Sent)
        result.detail = error.empty() ? curl().easy_strerror(code) : std::string(error);
    return result;
}

} // namespace ds
