// The one failure type that ends a running command: the entry point of every command catches it
// and shows its message in the status label, in the colours the window gives its kind.
#pragma once

#include "core/FailureKind.h"

#include <stdexcept>
#include <string>

namespace ds {

class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& message, FailureKind kind = FailureKind::Error)
        : std::runtime_error(message), kind_(kind) {}

    FailureKind kind() const { return kind_; }

private:
    FailureKind kind_;
};

} // namespace ds
