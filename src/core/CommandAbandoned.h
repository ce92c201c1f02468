// Thrown out of a running command when the program is ending under it (the operator closed the
// form window): the command stops where it is and nothing is shown.
#pragma once

#include <exception>

namespace ds {

class CommandAbandoned final : public std::exception {
public:
    const char* what() const noexcept override { return "the program is closing"; }
};

} // namespace ds
