// The survey form without a window: entry texts from the command line, the status message on
// standard error, the listing kept in memory.
#pragma once

#include "app/FormView.h"

#include <string>

namespace ds {

class HeadlessForm final : public FormView, private Listing {
public:
    explicit HeadlessForm(FormEntries entries) : entries_(std::move(entries)) {}

    FormEntries entries() const override { return entries_; }
    void focusCustomerName() override { customerNameFocused_ = true; }
    void showStatus(const std::string& text, const std::string&) override { status_ = text; }
    Listing& listing() override { return *this; }

    const std::string& listingText() const { return listing_; }
    const std::string& status() const { return status_; }

private:
    void clear() override { listing_.clear(); }
    void append(std::string_view text) override { listing_.append(text); }

    FormEntries entries_;
    std::string listing_;
    std::string status_;
    bool customerNameFocused_ = false;
};

} // namespace ds
