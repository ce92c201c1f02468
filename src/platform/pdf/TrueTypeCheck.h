// A look at a TrueType file's table directory before libharu reads it: libharu's parser trusts
// the file and crashes on a damaged one, where this check turns it into a face to skip.
#pragma once

#include <filesystem>

namespace ds {

// True when the file starts with a TrueType table directory whose tables all lie inside the
// file and include every table that libharu reads.
bool plausibleTrueTypeFile(const std::filesystem::path& file);

} // namespace ds
