// Checks that a call fails with a given message: the one place for the try/catch dance, so a
// call that does not fail, or fails another way, is reported at the caller's line.
#pragma once

#include "core/CommandFailure.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>

namespace ds::test {

// Runs fn and expects it to throw Failure whose what() matches `message` (a text for equality,
// or a matcher such as testing::StartsWith). Gives the caught failure, for more checks on it,
// or nothing when fn did not throw it.
template <typename Failure = CommandFailure>
std::optional<Failure> expectFailure(const std::function<void()>& fn,
                                     const ::testing::Matcher<const std::string&>& message,
                                     std::source_location where = std::source_location::current()) {
    try {
        fn();
    } catch (const Failure& failure) {
        const std::string text = failure.what();
        if (!message.Matches(text)) {
            std::ostringstream expected;
            message.DescribeTo(&expected);
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "failure message \"" << text << "\" " << expected.str();
        }
        return failure;
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "no failure";
    return std::nullopt;
}

} // namespace ds::test
