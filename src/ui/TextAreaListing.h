// The listing as the generator sees it, over the form's scrolled text area.
#pragma once

#include "core/Listing.h"

class QPlainTextEdit;

namespace ds {

class TextAreaListing final : public Listing {
public:
    explicit TextAreaListing(QPlainTextEdit& area) : area_(area) {}
    void clear() override;
    void append(std::string_view text) override;

private:
    QPlainTextEdit& area_;
};

} // namespace ds
