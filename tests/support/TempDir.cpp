/*
 * Gives a test a private working folder and takes it away again, with small helpers to write, read
 * and list files there. The constructor remembers the old working directory before it moves the
 * process into the new one, and the destructor undoes this in reverse. The directory is
 * process-wide state, so nested objects must end in reverse order.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <vector>

namespace ds::test {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
    // mkdtemp replaces the six X's in place, so it needs a string of its own to write into.
    std::string pattern = (std::filesystem::temp_directory_path() / "depthsurvey-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    // A test may have taken rights away from the folder; without them remove_all could not empty
    // it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string folderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names)
        joined += name + ";";
    return joined;
}

} // namespace ds::test
