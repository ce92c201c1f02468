// libcurl for the parts of the program that talk through it (sending mail). It is loaded on first
// use rather than with the program: with its TLS, LDAP and Kerberos libraries it doubled the cost
// of starting a scan that never sends anything.
#pragma once

#include <curl/curl.h>
#include <string>

namespace ds {

// Every libcurl function the program calls, named once without its "curl_" prefix: the table
// below and the loader are both made from this list, so a function added here is declared and
// resolved alike, under its own name.
#define DS_CURL_FUNCTIONS(X)                                                                       \
    X(global_init)                                                                                 \
    X(version_info)                                                                                \
    X(easy_init)                                                                                   \
    X(easy_cleanup)                                                                                \
    X(easy_setopt)                                                                                 \
    X(easy_strerror)                                                                               \
    X(multi_init)                                                                                  \
    X(multi_cleanup)                                                                               \
    X(multi_add_handle)                                                                            \
    X(multi_remove_handle)                                                                         \
    X(multi_perform)                                                                               \
    X(multi_poll)                                                                                  \
    X(multi_info_read)                                                                             \
    X(slist_append)                                                                                \
    X(slist_free_all)

// The libcurl functions the program calls, resolved from the loaded library.
struct CurlLibrary {
#define DS_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    DS_CURL_FUNCTIONS(DS_CURL_MEMBER)
#undef DS_CURL_MEMBER
};

// Loads libcurl and sets it up on the first call (thread-safe) and returns an empty text when it
// is ready, or the reason when it could not be loaded or its global set-up failed. The outcome of
// the first call is kept: libcurl must not be set up twice, so a failure stays a failure for the
// rest of the run and every caller has to report it.
[[nodiscard]] const std::string& curlGlobalInitFailure();

// The loaded library; only to be used once curlGlobalInitFailure() has come back empty.
const CurlLibrary& curl();

} // namespace ds
