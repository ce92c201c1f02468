// The names under an archive's surveys/ folder: a survey's folder is its number, and the
// names beginning with "." are this archive's own, for work a killed program may have left
// half done. Clean-up removes or finishes only those; everything else is left alone.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ds {

// A survey's files while they are copied in, before the row that numbers them exists.
inline constexpr std::string_view kIncomingPrefix = ".incoming-";
// Beside survey N's folder while it is put in place and its row is not yet committed: a folder
// N without a row is then this archive's own leftover, not someone else's.
inline constexpr std::string_view kAddingPrefix = ".adding-";
// Survey N's folder between the delete of its row and the removal of its files.
inline constexpr std::string_view kDeletingPrefix = ".deleting-";

// The survey number a name stands for, written exactly as the archive writes it (no sign, no
// leading zero), or nothing.
inline std::optional<std::int64_t> surveyNumberOf(std::string_view name) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (name.empty() || error != std::errc() || end != name.data() + name.size() || id < 1 ||
        name.front() == '0' || name.front() == '-' || name.front() == '+')
        return std::nullopt;
    return id;
}

// N for a name `prefix`N, or nothing.
inline std::optional<std::int64_t> numberAfter(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return surveyNumberOf(name.substr(prefix.size()));
}

inline std::string numberedName(std::string_view prefix, std::int64_t id) {
    return std::string(prefix) + std::to_string(id);
}

} // namespace ds
