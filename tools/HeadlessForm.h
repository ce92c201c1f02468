// The survey form without a window: entry texts from the command line, a status message on
// standard error, the listing kept in memory.
#pragma once

#include "app/FormView.h"

#include <iostream>
#include <string>

namespace ds {

class HeadlessForm final : public FormView, private Listing {
public:
    explicit HeadlessForm(FormEntries entries) : entries_(std::move(entries)) {}

    FormEntries entries() const override { return entries_; }
    // Without a window there is no focus to move.
    void focusCustomerName() override {}
    void showStatus(const std::string& text, const std::string&) override {
        std::cerr << text << '\n';
    }
    Listing& listing() override { return *this; }

private:
    void clear() override { listing_.clear(); }
    void append(std::string_view text) override { listing_.append(text); }

    FormEntries entries_;
    std::string listing_;
};

} // namespace ds
