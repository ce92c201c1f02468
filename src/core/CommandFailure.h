// The one failure type that ends a running command: the entry point of every command catches it
// and shows its message in the status label, in the colours the window gives its kind.
#pragma once

#include "core/FailureKind.h"

#include <stdexcept>
#include <string>

namespace ds {

class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& message, FailureKind kind = FailureKind::Error,
                            std::string cause = {})
        : std::runtime_error(message), kind_(kind), cause_(std::move(cause)) {}

    FailureKind kind() const { return kind_; }
    // What lies behind a message whose wording is fixed (the address tried and why it failed);
    // empty when the message says it all.
    const std::string& cause() const { return cause_; }

private:
    FailureKind kind_;
    std::string cause_;
};

} // namespace ds
