// Why the archive could not do what was asked, in one line an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ds
