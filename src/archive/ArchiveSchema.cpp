#include "archive/ArchiveSchema.h"

namespace ds {

namespace {

// 1 -> 2. The fix of a survey positioned by GNSS, in a table of its own: a typed position has
// no row, and the surveys' own columns stay as they were. Its row goes with its survey.
std::vector<const char*> gnssFixesStep() {
    return {
        "CREATE TABLE survey_gnss ("
        " survey_id INTEGER PRIMARY KEY,"
        " satellites INTEGER NOT NULL,"
        " error_metres REAL,"
        " fix_time TEXT NOT NULL,"
        " mode INTEGER NOT NULL)",
        "CREATE TRIGGER survey_gnss_follows AFTER DELETE ON surveys"
        " BEGIN DELETE FROM survey_gnss WHERE survey_id = old.id; END",
        "PRAGMA user_version = 2",
    };
}

} // namespace

const std::vector<std::vector<const char*>>& archiveMigrations() {
    static const std::vector<std::vector<const char*>> steps = {
        // 0 -> 1. AUTOINCREMENT: a deleted survey's number is never given to another one, so a
        // number written down last month still means the same survey or none.
        {
            "CREATE TABLE surveys ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " time TEXT NOT NULL,"
            " entry_customer TEXT NOT NULL, entry_surveyor TEXT NOT NULL,"
            " entry_depth_range TEXT NOT NULL, entry_sensor_range TEXT NOT NULL,"
            " entry_latitude TEXT NOT NULL, entry_longitude TEXT NOT NULL,"
            " entry_email TEXT NOT NULL, entry_location TEXT NOT NULL,"
            " customer TEXT NOT NULL, surveyor TEXT NOT NULL, place TEXT NOT NULL,"
            " latitude TEXT NOT NULL, longitude TEXT NOT NULL,"
            " source1 TEXT NOT NULL, source2 TEXT NOT NULL, source3 TEXT NOT NULL,"
            " total_bhd TEXT NOT NULL,"
            " rock_strength INTEGER NOT NULL, water_quantum INTEGER NOT NULL,"
            " water_quality INTEGER NOT NULL, salinity INTEGER NOT NULL,"
            " permiability INTEGER NOT NULL,"
            " unit_answer TEXT NOT NULL,"
            " seed TEXT," // a 64-bit unsigned seed does not fit SQLite's integer
            " recipient TEXT NOT NULL)",
            // A constant, since a PRAGMA takes no bound parameter.
            "PRAGMA user_version = 1",
        },
        gnssFixesStep(),
    };
    return steps;
}

} // namespace ds
