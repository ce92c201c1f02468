// The one failure type that ends a running command: the entry point of every command catches it
// and shows its message, on its background colour, in the status label.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& message, std::string background = "red")
        : std::runtime_error(message), background_(std::move(background)) {}

    // A colour name the form understands ("red", "purple").
    const std::string& background() const { return background_; }

private:
    std::string background_;
};

} // namespace ds
