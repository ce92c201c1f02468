// An environment of the test's own, for the code that reads variables through a lookup.
#pragma once

#include "core/Settings.h"

#include <map>
#include <optional>
#include <string>

namespace ds::test {

// Holds exactly `values`: every other variable is unset.
inline EnvironmentLookup environmentWith(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

} // namespace ds::test
