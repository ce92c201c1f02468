// A file of WGS 84 points with attributes, written through GDAL's vector (OGR) drivers: a
// GeoPackage, GeoJSON or KML file that QGIS and Google Earth open as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ds {

struct PointField {
    enum class Type { Integer, Real, Text };
    std::string name;
    Type type = Type::Text;
};

// One value per field, in the fields' order; monostate leaves the field empty (null).
using PointValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Point {
    double longitude = 0; // degrees east, WGS 84
    double latitude = 0;  // degrees north
    std::vector<PointValue> values;
};

// The GDAL driver for the file's extension: "GPKG", "GeoJSON" or "LIBKML"; nullopt for any
// other.
std::optional<std::string> pointLayerFormat(const std::filesystem::path& file);

// Writes the points as one layer named layerName into file, whose extension picks the format;
// a field "Name" is what KML shows as each placemark's name. The file is written
// beside under another name and renamed over file only when complete; an existing file is
// replaced only with replace set. Throws CommandFailure with the reason.
void writePointLayer(const std::filesystem::path& file, const std::string& layerName,
                     const std::vector<PointField>& fields, const std::vector<Point>& points,
                     bool replace);

} // namespace ds
