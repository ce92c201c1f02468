// Owning wrappers for libcurl handles, so that every exit path of a transfer releases them in the
// order libcurl asks for.
#pragma once

#include "platform/curl/CurlGlobal.h"

#include <curl/curl.h>
#include <memory>

namespace ds {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct CurlMultiCleanup {
    void operator()(CURLM* handle) const { curl().multi_cleanup(handle); }
};
struct CurlListCleanup {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

// An easy handle attached to a multi handle for the lifetime of this object; curl requires the
// removal before either handle is cleaned up.
class CurlAttachment {
public:
    CurlAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        attached_ = curl().multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~CurlAttachment() {
        if (attached_)
            curl().multi_remove_handle(multi_, easy_);
    }
    CurlAttachment(const CurlAttachment&) = delete;
    CurlAttachment& operator=(const CurlAttachment&) = delete;
    bool attached() const { return attached_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool attached_ = false;
};

} // namespace ds
