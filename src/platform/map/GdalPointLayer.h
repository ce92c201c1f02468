// The map writer that links GDAL, built as a module of its own (libdepthsurvey-gdal.so): GDAL
// brings nearly eighty libraries more, which a program then maps only when it writes a map, not
// every time it starts.
#pragma once

#include "platform/map/PointLayerFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ds {

// Writes one layer of points into the new file `path` with GDAL's driver `driver`. False, with
// the reason in `failure`, when it cannot; it never throws.
using WriteGdalLayer = bool (*)(const std::string& driver, const std::filesystem::path& path,
                                const std::string& layerName, const std::vector<PointField>& fields,
                                const std::vector<Point>& points, std::string& failure);

inline constexpr const char* kGdalLayerModule = "libdepthsurvey-gdal.so";
inline constexpr const char* kGdalLayerEntry = "ds_write_gdal_layer";

} // namespace ds

// The module's one entry point, a WriteGdalLayer.
extern "C" bool ds_write_gdal_layer(const std::string& driver, const std::filesystem::path& path,
                                    const std::string& layerName,
                                    const std::vector<ds::PointField>& fields,
                                    const std::vector<ds::Point>& points, std::string& failure);
