// The PNG files a run encoded from its own pixels, with the bytes it wrote. A reader later in the
// same run that finds such a file still holding exactly those bytes knows how its image data was
// made, and need not inflate it again to check it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace ds {

class OwnImages {
public:
    // Records that `file` was written with `bytes`, made by the program's own PNG encoder.
    void add(const std::filesystem::path& file, std::string bytes);

    // True when `file` is one of them, whatever it holds now.
    bool wrote(const std::filesystem::path& file) const;

    // True when `file` is one of them and `bytes` are exactly what was written to it.
    bool holdsWhatWasWritten(const std::filesystem::path& file, std::string_view bytes) const;

    bool empty() const { return written_.empty(); }

private:
    static std::filesystem::path key(const std::filesystem::path& file);

    std::map<std::filesystem::path, std::string> written_;
};

} // namespace ds
