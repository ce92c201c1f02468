// The survey form without a window: entry texts from the command line, a status message on
// standard error, the listing kept in memory. On a terminal the scan's progress is one line on
// standard error, redrawn in place and wiped when the scan ends.
#pragma once

#include "app/FormView.h"

#include <iostream>
#include <string>

namespace ds {

class HeadlessForm final : public FormView, private Listing {
public:
    // terminal: where progress is drawn (standard error, when it is a terminal), or null.
    explicit HeadlessForm(FormEntries entries, std::ostream* terminal = nullptr)
        : entries_(std::move(entries)), terminal_(terminal) {}

    FormEntries entries() const override { return entries_; }
    void setEntries(FormEntries entries) { entries_ = std::move(entries); }
    // Without a window there is no focus to move.
    void focusCustomerName() override {}
    void showStatus(const std::string& text, FailureKind) override {
        wipeProgress();
        std::cerr << text << '\n';
    }
    Listing& listing() override { return *this; }

    void showProgress(const std::string& text) override {
        if (!terminal_)
            return;
        // Back to the start of the line, the new text, and the rest of the old one erased.
        *terminal_ << '\r' << text << "\x1b[K" << std::flush;
        progressShown_ = true;
    }
    void endProgress() override { wipeProgress(); }

    // Clears the progress line, so that whatever is written next starts on a clean line.
    void wipeProgress() {
        if (!progressShown_)
            return;
        *terminal_ << "\r\x1b[K" << std::flush;
        progressShown_ = false;
    }

private:
    void clear() override { listing_.clear(); }
    void append(std::string_view text) override { listing_.append(text); }

    FormEntries entries_;
    std::string listing_;
    std::ostream* terminal_;
    bool progressShown_ = false;
};

} // namespace ds
