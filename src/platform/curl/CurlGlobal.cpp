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
    bool complete = true;
#define DS_CURL_RESOLVE(name) complete = complete && resolve(library, "curl_" #name, f.name);
    DS_CURL_FUNCTIONS(DS_CURL_RESOLVE)
#undef DS_CURL_RESOLVE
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
