// libcurl for the parts of the program that talk through it (sending mail). It is loaded on first
// use rather than with the program: with its TLS, LDAP and Kerberos libraries it doubled the cost
// of starting a scan that never sends anything.
#pragma once

#include <curl/curl.h>
#include <string>

namespace ds {

// The libcurl functions the program calls, resolved from the loaded library.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_version_info) version_info = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Loads libcurl and sets it up on the first call (thread-safe) and returns an empty text when it
// is ready, or the reason when it could not be loaded or its global set-up failed. The outcome of
// the first call is kept: libcurl must not be set up twice, so a failure stays a failure for the
// rest of the run and every caller has to report it.
[[nodiscard]] const std::string& curlGlobalInitFailure();

// The loaded library; only to be used once curlGlobalInitFailure() has come back empty.
const CurlLibrary& curl();

} // namespace ds
