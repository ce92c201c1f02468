#include "platform/smtp/SmtpSubmission.h"

#include "platform/smtp/CurlHandles.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

namespace ds {

namespace {

void initialiseCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct UploadSource {
    std::string_view rest;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* userData) {
    auto* source = static_cast<UploadSource*>(userData);
    const size_t n = std::min(size * count, source->rest.size());
    source->rest.copy(buffer, n);
    source->rest.remove_prefix(n);
    return n;
}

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

SmtpOutcome classify(CURLcode code, std::string_view error) {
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
        return SmtpOutcome::LoginRefused;
    default:
        break;
    }
    // libcurl reports a refused envelope or message only through its error text.
    if (error.starts_with("RCPT failed"))
        return SmtpOutcome::RecipientRefused;
    if (error.starts_with("MAIL failed"))
        return SmtpOutcome::SenderRefused;
    if (error.starts_with("DATA failed"))
        return SmtpOutcome::MessageRefused;
    return SmtpOutcome::Failed;
}

struct Exchange {
    CurlEasy easy{curl_easy_init()};
    CurlList recipients;
    UploadSource upload;
    std::string url;
    std::string caBundle;
    std::array<char, CURL_ERROR_SIZE> error{};
};

bool configure(Exchange& x, const SmtpSubmission& s) {
    CURL* const h = x.easy.get();
    x.url = serverUrl(s.host, s.port);
    x.recipients.reset(curl_slist_append(nullptr, s.rcptTo.c_str()));
    x.upload.rest = s.message;
    if (!x.recipients)
        return false;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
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
    set(CURLOPT_READDATA, &x.upload);
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(s.message.size()));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(s.totalTimeout.count()));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.responseTimeout.count()));
    return ok;
}

} // namespace

std::string systemCaBundle() {
    initialiseCurlOnce();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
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
    initialiseCurlOnce();
    Exchange exchange;
    const CurlMulti multi{curl_multi_init()};
    if (!exchange.easy || !multi || !configure(exchange, submission))
        return {SmtpOutcome::Failed, "the mail library could not be set up"};
    const CurlAttachment attachment(multi.get(), exchange.easy.get());
    if (!attachment.attached())
        return {SmtpOutcome::Failed, "the mail library could not be set up"};

    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            return {SmtpOutcome::Failed, "the mail library failed"};
        if (keepAlive)
            keepAlive();
        if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK)
            return {SmtpOutcome::Failed, "the mail library failed"};
    }

    CURLcode code = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == exchange.easy.get())
            code = message->data.result;

    const std::string_view error(exchange.error.data());
    SmtpResult result{classify(code, error), {}};
    if (result.outcome != SmtpOutcome::Sent)
        result.detail = error.empty() ? curl_easy_strerror(code) : std::string(error);
    return result;
}

} // namespace ds
