#include "platform/curl/CurlGlobal.h"

#include <curl/curl.h>

namespace ds {

const std::string& curlGlobalInitFailure() {
    static const std::string failure = [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        return code == CURLE_OK ? std::string() : std::string(curl_easy_strerror(code));
    }();
    return failure;
}

} // namespace ds
