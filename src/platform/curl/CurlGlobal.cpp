#include "platform/curl/CurlGlobal.h"

#include <dlfcn.h>

namespace ds {
namespace {

// The run-time name of the libcurl the program was built against (ABI 4).
const char* const kCurlLibrary = "libcurl.so.4";

struct Loaded {
    CurlLibrary functions;
    std::string failure;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Kept loaded for the rest of the run: libcurl cannot be set up again after an unload.
    void* const library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        loaded.failure = std::string(kCurlLibrary) + " could not be loaded" +
                         (reason ? std::string(": ") + reason : std::string());
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    const bool complete = resolve(library, "curl_global_init", f.global_init) &&
                          resolve(library, "curl_version_info", f.version_info) &&
                          resolve(library, "curl_easy_init", f.easy_init) &&
                          resolve(library, "curl_easy_cleanup", f.easy_cleanup) &&
                          resolve(library, "curl_easy_setopt", f.easy_setopt) &&
                          resolve(library, "curl_easy_strerror", f.easy_strerror) &&
                          resolve(library, "curl_multi_init", f.multi_init) &&
                          resolve(library, "curl_multi_cleanup", f.multi_cleanup) &&
                          resolve(library, "curl_multi_add_handle", f.multi_add_handle) &&
                          resolve(library, "curl_multi_remove_handle", f.multi_remove_handle) &&
                          resolve(library, "curl_multi_perform", f.multi_perform) &&
                          resolve(library, "curl_multi_poll", f.multi_poll) &&
                          resolve(library, "curl_multi_info_read", f.multi_info_read) &&
                          resolve(library, "curl_slist_append", f.slist_append) &&
                          resolve(library, "curl_slist_free_all", f.slist_free_all);
    if (!complete) {
        loaded.failure = std::string(kCurlLibrary) + " lacks a function the program needs";
        return loaded;
    }
    const CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        loaded.failure = f.easy_strerror(code);
    return loaded;
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

} // namespace

const std::string& curlGlobalInitFailure() {
    return loaded().failure;
}

const CurlLibrary& curl() {
    return loaded().functions;
}

} // namespace ds
