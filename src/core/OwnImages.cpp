#include "core/OwnImages.h"

#include <system_error>

namespace ds {

// The same file named relative to the working folder or absolutely, with or without "./", is
// one entry. Links are not resolved: a file reached another way is simply checked as usual.
std::filesystem::path OwnImages::key(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal();
}

void OwnImages::add(const std::filesystem::path& file, std::string bytes) {
    written_.insert_or_assign(key(file), std::move(bytes));
}

bool OwnImages::wrote(const std::filesystem::path& file) const {
    return written_.count(key(file)) != 0;
}

bool OwnImages::holdsWhatWasWritten(const std::filesystem::path& file,
                                    std::string_view bytes) const {
    const auto found = written_.find(key(file));
    return found != written_.end() && found->second == bytes;
}

} // namespace ds
