// Why the archive could not do what was asked, in one line an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// There is no archive yet where one was only to be read or changed, not made.
class NoArchive : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

} // namespace ds
