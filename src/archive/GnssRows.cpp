/*
 * Stores and reads GNSS fixes as rows keyed by survey number, with a missing error estimate kept
 * as SQL NULL. Both readers share one column decoder, so their SELECT lists must name the fix's
 * columns in the same order.
 */
#include "archive/GnssRows.h"

namespace ds {

namespace {

// `first` is the column where the fix begins: 0 when the row holds only the fix, 1 when survey_id
// precedes it, which puts mode in column 4.
GnssFix fixOf(sqlite::Statement& row, int first) {
    GnssFix fix;
    fix.satellites = static_cast<int>(row.integer(first));
    // A NULL read as a number gives 0.0, which would pass for a perfect estimate.
    if (!row.isNull(first + 1))
        fix.errorMetres = row.real(first + 1);
    row.readText(first + 2, fix.fixTime);
    fix.mode = static_cast<int>(row.integer(first + 3));
    return fix;
}

} // namespace

void insertGnssRow(sqlite::Connection& db, std::int64_t surveyId, const GnssFix& fix) {
    auto insert = db.prepare("INSERT INTO survey_gnss (survey_id, satellites, error_metres,"
                             " fix_time, mode) VALUES (?, ?, ?, ?, ?)");
    insert.bind(surveyId).bind(std::int64_t{fix.satellites});
    // Both branches must bind, or fix_time would land in error_metres.
    if (fix.errorMetres)
        insert.bindReal(*fix.errorMetres);
    else
        insert.bindNull();
    insert.bind(fix.fixTime).bind(std::int64_t{fix.mode});
    insert.run();
}

std::optional<GnssFix> selectGnssRow(sqlite::Connection& db, std::int64_t surveyId) {
    auto select = db.prepare("SELECT satellites, error_metres, fix_time, mode FROM survey_gnss"
                             " WHERE survey_id = ?");
    select.bind(surveyId);
    if (!select.step())
        return std::nullopt;
    return fixOf(select, 0);
}

std::map<std::int64_t, GnssFix> selectGnssRows(sqlite::Connection& db) {
    std::map<std::int64_t, GnssFix> fixes;
    auto select =
        db.prepare("SELECT survey_id, satellites, error_metres, fix_time, mode FROM survey_gnss");
    while (select.step())
        fixes.emplace(select.integer(0), fixOf(select, 1));
    return fixes;
}

} // namespace ds
