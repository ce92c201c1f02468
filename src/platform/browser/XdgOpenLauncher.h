// Opens addresses with xdg-open, which hands them to the desktop's default browser.
#pragma once

#include "platform/browser/BrowserLauncher.h"

namespace ds {

class XdgOpenLauncher : public BrowserLauncher {
public:
    explicit XdgOpenLauncher(BrowserSettings settings, std::string program = "xdg-open")
        : settings_(std::move(settings)), program_(std::move(program)) {}
    bool open(const std::string& url) override;

private:
    BrowserSettings settings_;
    std::string program_;
};

} // namespace ds
