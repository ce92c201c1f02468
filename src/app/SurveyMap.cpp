/*
 * Picks surveys out of an archive listing and turns them into the points of a map layer.
 * surveysForMap narrows the listing to ids; exportSurveyMap reads each survey by its id, sets
 * aside those without a usable position and hands the rest to writePointLayer in one call. A
 * point's values carry no column names, so they have to be appended in the order of mapFields.
 */
#include "app/SurveyMap.h"

#include "archive/SurveyArchive.h"
#include "core/NumberParse.h"
#include "platform/map/PointLayerFile.h"

#include <QString>
#include <cmath>

namespace ds {

namespace {

// Refuses infinities and NaN as well as text that is no number. A NaN would slip through the range
// test of exportSurveyMap, since every comparison with it is false.
std::optional<double> numberOf(const std::string& text) {
    const auto parsed = parseDecimalNumber(text);
    if (const auto* number = std::get_if<double>(&parsed); number && std::isfinite(*number))
        return *number;
    return std::nullopt;
}

// OGR takes UTF-8: a text the archive kept as other bytes goes with replacement characters.
std::string utf8(const std::string& text) {
    return QString::fromStdString(text).toStdString();
}

const std::vector<PointField>& mapFields() {
    using T = PointField::Type;
    static const std::vector<PointField> fields = {
        // What Google Earth and QGIS show as the point's label.
        {"Name", T::Text},
        {"survey", T::Integer},
        {"time", T::Text},
        {"customer", T::Text},
        {"surveyor", T::Text},
        {"place", T::Text},
        {"depth_range", T::Text},
        {"sensor_range", T::Text},
        {"total_bhd", T::Real},
        {"rock_strength", T::Integer},
        {"water_quantum", T::Integer},
        {"water_quality", T::Integer},
        {"salinity", T::Integer},
        {"permiability", T::Integer},
        {"gnss_error_m", T::Real},
        {"report", T::Text},
    };
    return fields;
}

} // namespace

bool isMapDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    // std::stoi cannot throw here, as the loop above has let only digits through.
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Dates are compared as text, which works because they are zero-padded with the year first: with
// since at 2024-03-01, a survey of 2024-02-29T23:50:00 is skipped and one of 2024-03-01T00:05:00
// is kept.
std::vector<std::int64_t> surveysForMap(const std::vector<SurveySummary>& surveys,
                                        const SurveyMapFilter& filter) {
    std::vector<std::int64_t> ids;
    const QString customer = filter.customer ? QString::fromStdString(*filter.customer) : QString();
    for (const auto& s : surveys) {
        // The time starts with the local date the survey was made on.
        if (filter.since && s.time.substr(0, 10) < *filter.since)
            continue;
        if (filter.customer &&
            !QString::fromStdString(s.customer).contains(customer, Qt::CaseInsensitive))
            continue;
        ids.push_back(s.id);
    }
    return ids;
}

SurveyMapWritten exportSurveyMap(const SurveyArchive& archive, const std::vector<std::int64_t>& ids,
                                 const std::filesystem::path& file, bool replace) {
    SurveyMapWritten written;
    std::vector<Point> points;
    for (const auto id : ids) {
        const auto s = archive.get(id);
        const auto latitude = numberOf(s.latitude);
        const auto longitude = numberOf(s.longitude);
        if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
            // A bad position costs only its own survey: the reason is noted for the caller and the
            // export goes on.
            written.leftOut.push_back("survey " + std::to_string(id) + " left out: its position (" +
                                      utf8(s.latitude) + ", " + utf8(s.longitude) +
                                      ") is not on the globe");
            continue;
        }
        // Longitude goes first, the reverse of the order used above; swapped, a survey at latitude
        // 50, longitude 10 would land at latitude 10, longitude 50.
        Point point{*longitude, *latitude, {}};
        auto& v = point.values;
        v.emplace_back("Survey " + std::to_string(s.id) + ": " + utf8(s.place));
        v.emplace_back(s.id);
        v.emplace_back(utf8(s.time));
        v.emplace_back(utf8(s.customer));
        v.emplace_back(utf8(s.surveyor));
        v.emplace_back(utf8(s.place));
        v.emplace_back(utf8(s.entries.sem_field));
        v.emplace_back(utf8(s.entries.maX_field));
        // A total that is no number still takes its place as an empty value; skipping it would
        // shift each later value into the wrong column.
        if (const auto bhd = numberOf(s.totalBHD))
            v.emplace_back(*bhd);
        else
            v.emplace_back(std::monostate{});
        for (const auto figure :
             {s.rockStrength, s.waterQuantum, s.waterQuality, s.salinity, s.permiability})
            v.emplace_back(figure);
        if (s.gnss && s.gnss->errorMetres)
            v.emplace_back(*s.gnss->errorMetres);
        else
            v.emplace_back(std::monostate{});
        v.emplace_back((archive.surveyFolder(id) / "profile.pdf").string());
        points.push_back(std::move(point));
    }
    // Written after the loop, so an exception while reading a survey leaves the file untouched.
    writePointLayer(file, "surveys", mapFields(), points, replace);
    written.points = static_cast<int>(points.size());
    return written;
}

} // namespace ds
