// The scrolled text area in which a scan shows its points; the generator sees only this.
#pragma once

#include <string_view>

namespace ds {

class Listing {
public:
    virtual ~Listing() = default;
    virtual void clear() = 0;
    // Appends text at the very end, as typed: no line break is added.
    virtual void append(std::string_view text) = 0;
};

} // namespace ds
