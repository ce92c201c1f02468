// A fresh working folder per test; the process's working directory moves into it for the
// test's lifetime, since the working files always live in the current directory.
#pragma once

#include <filesystem>
#include <string>

namespace ds::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The names in a folder, sorted, each followed by ";": shows at a glance what a failed write
// left behind.
std::string folderListing(const std::filesystem::path& folder);

} // namespace ds::test
