// Opens addresses with xdg-open, which hands them to the desktop's default browser.
#pragma once

#include "platform/browser/BrowserLauncher.h"

namespace ds {

class XdgOpenLauncher : public BrowserLauncher {
public:
    explicit XdgOpenLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool open(const std::string& url) override;

private:
    std::string program_;
};

} // namespace ds
