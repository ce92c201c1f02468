/*
 * Creates a map file with a named GDAL driver and fills it with one layer of WGS 84 points, behind
 * an entry point that turns standard exceptions into a false return and a message. The entry point
 * opens the dataset, hands it to the layer writer, then closes it and looks at GDAL's error state.
 * Failures inside travel as exceptions, and the owning handles release their GDAL objects on the
 * way out. Values reach a feature by position, so the fields and each point's values must share
 * one order.
 */
#include "platform/map/GdalPointLayer.h"

#include "core/CommandFailure.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <memory>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace ds {

namespace {

// Copies the message, since GDAL's own text lasts only until a later error or reset; an empty one
// gives the fallback.
std::string lastGdalError(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : fallback;
}

struct DatasetCloser {
    void operator()(void* dataset) const {
        if (dataset)
            GDALClose(dataset);
    }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// Drops one reference instead of destroying the object, so a layer that holds its own reference
// keeps a valid system.
struct SrsRelease {
    void operator()(void* srs) const { OSRRelease(srs); }
};

struct FeatureDestroy {
    void operator()(void* feature) const { OGR_F_Destroy(feature); }
};

// GDAL reports through a handler that prints by default; the message is taken from it instead.
class QuietErrors {
public:
    // Clears any earlier message too, so that a text read later belongs to this run.
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
};

OGRFieldType ogrType(PointField::Type type) {
    switch (type) {
    case PointField::Type::Integer:
        return OFTInteger64;
    case PointField::Type::Real:
        return OFTReal;
    case PointField::Type::Text:
        break;
    }
    return OFTString;
}

void writeLayer(GDALDatasetH dataset, const std::string& layerName,
                const std::vector<PointField>& fields, const std::vector<Point>& points) {
    std::unique_ptr<void, SrsRelease> srs(OSRNewSpatialReference(nullptr));
    if (OSRSetWellKnownGeogCS(srs.get(), "WGS84") != OGRERR_NONE)
        throw CommandFailure("WGS 84 is not known to GDAL: " + lastGdalError("no reason given"));
    // Longitude first, as every one of these formats stores a point.
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayerH layer =
        GDALDatasetCreateLayer(dataset, layerName.c_str(), srs.get(), wkbPoint, nullptr);
    if (!layer)
        throw CommandFailure("The map layer could not be made: " +
                             lastGdalError("no reason given"));
    // The layer copies the definition, so it is destroyed before the result is checked and a throw
    // cannot leak it. TRUE lets a driver settle for a near type.
    for (const auto& field : fields) {
        OGRFieldDefnH definition = OGR_Fld_Create(field.name.c_str(), ogrType(field.type));
        const OGRErr made = OGR_L_CreateField(layer, definition, TRUE);
        OGR_Fld_Destroy(definition);
        if (made != OGRERR_NONE)
            throw CommandFailure("The map field " + field.name +
                                 " could not be made: " + lastGdalError("no reason given"));
    }
    // Not every driver has transactions; without one the points are written all the same and the
    // commit below is skipped.
    const bool transaction = GDALDatasetStartTransaction(dataset, FALSE) == OGRERR_NONE;
    for (const auto& point : points) {
        std::unique_ptr<void, FeatureDestroy> feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        // The shorter list ends the loop: with three fields and two values, the third field stays
        // unset, and surplus values are ignored.
        for (std::size_t i = 0; i < fields.size() && i < point.values.size(); ++i) {
            const int index = static_cast<int>(i);
            const auto& value = point.values[i];
            if (const auto* whole = std::get_if<std::int64_t>(&value))
                OGR_F_SetFieldInteger64(feature.get(), index, *whole);
            else if (const auto* real = std::get_if<double>(&value))
                OGR_F_SetFieldDouble(feature.get(), index, *real);
            else if (const auto* text = std::get_if<std::string>(&value))
                OGR_F_SetFieldString(feature.get(), index, text->c_str());
            else
                OGR_F_SetFieldNull(feature.get(), index);
        }
        OGRGeometryH geometry = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(geometry, 0, point.longitude, point.latitude);
        // The feature takes ownership of the geometry, which therefore must not be destroyed here.
        OGR_F_SetGeometryDirectly(feature.get(), geometry);
        if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE)
            throw CommandFailure("A survey could not be written to the map: " +
                                 lastGdalError("no reason given"));
    }
    if (transaction && GDALDatasetCommitTransaction(dataset) != OGRERR_NONE)
        throw CommandFailure("The map could not be written: " + lastGdalError("no reason given"));
}

} // namespace

} // namespace ds

// C linkage keeps the symbol name plain, so dlsym can find it. The failure text is assigned only
// when the result is false.
extern "C" bool ds_write_gdal_layer(const std::string& driverName,
                                    const std::filesystem::path& path, const std::string& layerName,
                                    const std::vector<ds::PointField>& fields,
                                    const std::vector<ds::Point>& points, std::string& failure) {
    using namespace ds;
    try {
        GDALAllRegister();
        // Declared before the dataset and so destroyed after it: closing during unwinding is quiet
        // as well.
        QuietErrors quiet;
        GDALDriverH driver = GDALGetDriverByName(driverName.c_str());
        if (!driver)
            throw CommandFailure("GDAL has no " + driverName + " driver");
        // No width, height or bands: this is how GDAL creates a dataset for vector layers only.
        Dataset dataset(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!dataset)
            throw CommandFailure("The map file could not be made in " +
                                 path.parent_path().string() + ": " +
                                 lastGdalError("no reason given"));
        writeLayer(dataset.get(), layerName, fields, points);
        // Closing writes what the driver kept back; a failure then shows only as an error.
        CPLErrorReset();
        dataset.reset();
        // Warnings rank below CE_Failure and do not fail the write.
        if (CPLGetLastErrorType() >= CE_Failure)
            throw CommandFailure("The map file could not be written: " +
                                 lastGdalError("no reason given"));
        return true;
    } catch (const std::exception& error) {
        // The program that loaded the module reports it; nothing is thrown across the boundary.
        failure = error.what();
        return false;
    }
}
