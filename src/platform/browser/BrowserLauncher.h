// Opens a web address in the desktop's default browser.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ds {

class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // False when no browser could be started at all; what the browser does with the address
    // afterwards is not known here.
    virtual bool open(const std::string& url) = 0;
};

struct BrowserSettings {
    // Variables the browser must not inherit: it outlives the command and runs whatever pages
    // it is sent to (the secret settings' variables).
    std::vector<std::string> withheldVariables;
};

// The desktop's own opener (xdg-open), started directly with the address as its one argument.
std::unique_ptr<BrowserLauncher> makeBrowserLauncher(BrowserSettings settings);

} // namespace ds
