#include "platform/http/HttpClient.h"

#include "core/CommandFailure.h"
#include "platform/curl/CurlGlobal.h"
#include "platform/curl/CurlHandles.h"

namespace ds {
namespace {

struct Transfer {
    std::string body;
    std::size_t cap = 0;
    bool overflowed = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->cap) {
        transfer->overflowed = true;
        return 0; // makes curl abort the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

template <typename Value> void setOption(CURL* easy, CURLoption option, Value value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw CommandFailure("HTTP client refused an option");
}

} // namespace

HttpResponse httpGet(const std::string& url, const HttpLimits& limits, const KeepAlive& keepAlive) {
    if (const auto& failure = curlGlobalInitFailure(); !failure.empty())
        throw CommandFailure("HTTP client could not be initialised: " + failure);
    const CurlEasy easy(curl_easy_init());
    const CurlMulti multi(curl_multi_init());
    if (!easy || !multi)
        throw CommandFailure("HTTP client could not be created");

    Transfer transfer;
    transfer.cap = limits.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* const e = easy.get();
    setOption(e, CURLOPT_URL, url.c_str());
    setOption(e, CURLOPT_PROTOCOLS_STR, "http");
    setOption(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    setOption(e, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(e, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // The unit sits on its own local network: a proxy could never reach it.
    setOption(e, CURLOPT_NOPROXY, "*");
    setOption(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    setOption(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    setOption(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    setOption(e, CURLOPT_NOSIGNAL, 1L);
    setOption(e, CURLOPT_USERAGENT, "depthsurvey");
    setOption(e, CURLOPT_WRITEFUNCTION, &collectBody);
    setOption(e, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(e, CURLOPT_ERRORBUFFER, errorText);

    CURLcode result = CURLE_OK;
    bool finished = false;
    {
        const CurlAttachment attachment(multi.get(), e);
        if (!attachment.attached())
            throw CommandFailure("HTTP client could not start the request");
        while (!finished) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                throw CommandFailure("HTTP client failed while sending to " + url);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
                    result = message->data.result;
                    finished = true;
                }
            }
            if (finished)
                break;
            if (curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK)
                throw CommandFailure("HTTP client failed while waiting for " + url);
            if (keepAlive)
                keepAlive();
        }
    }

    if (transfer.overflowed)
        throw CommandFailure("The answer of " + url + " is larger than " +
                             std::to_string(limits.maxBodyBytes) + " bytes");
    if (result != CURLE_OK)
        throw CommandFailure("HTTP GET " + url + " failed: " +
                             (errorText[0] ? std::string(errorText) : curl_easy_strerror(result)));

    HttpResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.finalUrl = effective;
    response.body = std::move(transfer.body);
    return response;
}

} // namespace ds
