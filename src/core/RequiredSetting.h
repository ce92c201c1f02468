// A setting a module cannot work without, handed to it on its own: its value, or the reason a
// command that needs it must stop (refused, or not set).
#pragma once

#include "core/CommandFailure.h"

#include <string>

namespace ds {

struct RequiredSetting {
    std::string value;
    std::string problem; // empty when the value can be used

    // The value; throws CommandFailure with the problem when there is one.
    const std::string& get() const {
        if (!problem.empty())
            throw CommandFailure(problem);
        return value;
    }
};

} // namespace ds
