#include "archive/ArchiveSchema.h"

namespace ds {

namespace {

// 2 -> 3. The fix of a survey positioned by GNSS, in a table of its own: a typed position has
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
        "PRAGMA user_version = 3",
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
        // 1 -> 2. The team archive: a UUID names a survey on every laptop and on the server (a
        // random version 4 one for each survey already here), and the upload state stays with
        // it: uploaded is when the server confirmed it (NULL: waiting), upload_failure why the
        // last try did not get through.
        {
            "ALTER TABLE surveys ADD COLUMN uuid TEXT",
            "ALTER TABLE surveys ADD COLUMN uploaded TEXT",
            "ALTER TABLE surveys ADD COLUMN upload_failure TEXT",
            "UPDATE surveys SET uuid = lower(hex(randomblob(4))) || '-' || "
            "lower(hex(randomblob(2)))"
            " || '-4' || substr(lower(hex(randomblob(2))), 2) || '-'"
            " || substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2)"
            " || '-' || lower(hex(randomblob(6))) WHERE uuid IS NULL",
            "CREATE UNIQUE INDEX surveys_uuid ON surveys (uuid)",
            "CREATE INDEX surveys_waiting ON surveys (id) WHERE uploaded IS NULL",
            "PRAGMA user_version = 2",
        },
        gnssFixesStep(),
    };
    return steps;
}

} // namespace ds
