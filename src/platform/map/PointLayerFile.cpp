#include "platform/map/PointLayerFile.h"

#include "core/CommandFailure.h"
#include "platform/map/GdalPointLayer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace ds {
namespace {

// The module, loaded the first time a map is written and kept for the life of the program.
WriteGdalLayer gdalLayerWriter() {
    struct Loaded {
        WriteGdalLayer writer = nullptr;
        std::string why;
    };
    static const Loaded loaded = [] {
        Loaded result;
        // From where the program lies, in the build folder as once installed; never by a bare
        // name, which would search folders the program does not own.
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error || !program.is_absolute()) {
            result.why = "the program's own folder is unknown";
            return result;
        }
        const auto path = program.parent_path() / DS_MODULE_DIR_FROM_PROGRAM / kGdalLayerModule;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            result.writer = reinterpret_cast<WriteGdalLayer>(::dlsym(module, kGdalLayerEntry));
        if (!result.writer) {
            const char* why = ::dlerror();
            result.why = why ? why : "no reason given";
        }
        return result;
    }();
    if (!loaded.writer)
        throw CommandFailure(std::string("Writing map files needs ") + kGdalLayerModule +
                             ", which cannot be loaded: " + loaded.why);
    return loaded.writer;
}

} // namespace

// Only the last extension counts, in either case: "Survey.KML" gives LIBKML, while
// "survey.kml.bak" gives nullopt.
std::optional<std::string> pointLayerFormat(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Going through unsigned char matters because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".gpkg")
        return "GPKG";
    if (extension == ".geojson")
        return "GeoJSON";
    if (extension == ".kml")
        return "LIBKML"; // the driver that keeps every field in ExtendedData
    return std::nullopt;
}

void writePointLayer(const std::filesystem::path& file, const std::string& layerName,
                     const std::vector<PointField>& fields, const std::vector<Point>& points,
                     bool replace) {
    const auto format = pointLayerFormat(file);
    if (!format)
        throw CommandFailure("A map file is .gpkg, .geojson or .kml, not \"" +
                             file.filename().string() + "\"");
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() !=
            std::filesystem::file_type::not_found &&
        !replace)
        throw CommandFailure(file.string() + " exists: give --force to replace it");

    const WriteGdalLayer write = gdalLayerWriter();
    // Beside the target under a name of our own, with the same extension: the driver goes by it.
    const auto staging = file.parent_path() / (".depthsurvey-map-" + std::to_string(::getpid()) +
                                               "-" + file.filename().string());
    std::filesystem::remove(staging, error);
    try {
        std::string failure;
        if (!write(*format, staging, layerName, fields, points, failure))
            throw CommandFailure(failure);
        // Without replace, a file that appeared meanwhile still stays.
        const int moved = replace ? ::rename(staging.c_str(), file.c_str())
                                  : ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, file.c_str(),
                                                RENAME_NOREPLACE);
        if (moved != 0) {
            if (!replace && errno == EEXIST)
                throw CommandFailure(file.string() + " exists: give --force to replace it");
            throw CommandFailure("The map file could not be put in place: " +
                                 std::string(std::strerror(errno)));
        }
    } catch (...) {
        std::filesystem::remove(staging, error);
        throw;
    }
}

} // namespace ds
