/*
 * Moves surveys between ArchivedSurvey or SurveySummary and the surveys table. Inserting and
 * selecting a full row share one column list and two lists of field pointers, and only their
 * common order ties a field to its column. A GNSS fix is kept apart, through the functions of
 * GnssRows, and joined to its survey by id. No function here begins a transaction, so a caller
 * that needs several statements to hold together must open one around them.
 */
#include "archive/SurveyRows.h"

#include "archive/GnssRows.h"

#include <algorithm>
#include <charconv>

namespace ds {
namespace {

// The columns in the order ArchivedSurvey is read and written in.
#define DS_SURVEY_COLUMNS                                                                          \
    "id, time, entry_customer, entry_surveyor, entry_depth_range, entry_sensor_range,"             \
    " entry_latitude, entry_longitude, entry_email, entry_location, customer, surveyor, place,"    \
    " latitude, longitude, source1, source2, source3, total_bhd, rock_strength, water_quantum,"    \
    " water_quality, salinity, permiability, unit_answer, seed, recipient, uuid"

// One placeholder for each of the 28 columns: id and time, 17 texts, 5 numbers, then unit_answer,
// seed, recipient and uuid. A new column needs its placeholder here and its place in both the
// insert and the select.
constexpr const char* kInsert =
    "INSERT INTO surveys (" DS_SURVEY_COLUMNS ")"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelect = "SELECT " DS_SURVEY_COLUMNS " FROM surveys WHERE id = ?";

#undef DS_SURVEY_COLUMNS

// The texts of a survey in column order, after id and time.
std::vector<std::string*> texts(ArchivedSurvey& s) {
    // Fills columns 2 to 18, counted from 0. Swapping two entries here would raise no error but
    // make rows already stored read back into the wrong fields.
    auto& e = s.entries;
    return {&e.name_field,    &e.course_field,     &e.sem_field,      &e.maX_field,
            &e.form_no_field, &e.contact_no_field, &e.email_id_field, &e.address_field,
            &s.customer,      &s.surveyor,         &s.place,          &s.latitude,
            &s.longitude,     &s.source1,          &s.source2,        &s.source3,
            &s.totalBHD};
}

// Columns 19 to 23, directly after the texts.
std::vector<std::int64_t*> numbers(ArchivedSurvey& s) {
    return {&s.rockStrength, &s.waterQuantum, &s.waterQuality, &s.salinity, &s.permiability};
}

// A stored text that is not wholly a number within 64 bits reads as no seed instead of failing the
// whole survey.
std::optional<std::uint64_t> seedOf(const std::string& text) {
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return seed;
}

} // namespace

void insertSurveyRow(sqlite::Connection& db, const ArchivedSurvey& survey) {
    // Copied because texts() and numbers() need a survey that is not const.
    ArchivedSurvey s = survey;
    auto insert = db.prepare(kInsert);
    insert.bind(s.id).bind(s.time);
    for (const std::string* text : texts(s))
        insert.bind(*text);
    for (const std::int64_t* number : numbers(s))
        insert.bind(*number);
    insert.bind(s.unitAnswer);
    // A text: a 64-bit unsigned seed does not fit SQLite's integer.
    if (s.seed)
        insert.bind(std::to_string(*s.seed));
    else
        insert.bindNull();
    insert.bind(s.recipient);
    // A UUID made here goes into the row only; the caller's survey keeps its empty one, so it has
    // to be read back from the database.
    insert.bind(s.uuid.empty() ? newSurveyUuid() : s.uuid);
    insert.run();
    if (s.gnss)
        insertGnssRow(db, s.id, *s.gnss);
}

// Reads the columns in the order insertSurveyRow() binds them, with `column` counting along.
std::optional<ArchivedSurvey> selectSurveyRow(sqlite::Connection& db, std::int64_t id) {
    auto select = db.prepare(kSelect);
    select.bind(id);
    if (!select.step())
        return std::nullopt;
    ArchivedSurvey s;
    int column = 0;
    s.id = select.integer(column++);
    select.readText(column++, s.time);
    for (std::string* text : texts(s))
        select.readText(column++, *text);
    for (std::int64_t* number : numbers(s))
        *number = select.integer(column++);
    select.readText(column++, s.unitAnswer);
    // The seed is looked at without moving `column`, which then goes on by one whether or not
    // there was a seed.
    if (!select.isNull(column))
        s.seed = seedOf(select.text(column));
    ++column;
    select.readText(column++, s.recipient);
    select.readText(column++, s.uuid);
    s.gnss = selectGnssRow(db, s.id);
    return s;
}

bool surveyRowExists(sqlite::Connection& db, std::int64_t id) {
    auto select = db.prepare("SELECT 1 FROM surveys WHERE id = ?");
    select.bind(id);
    return select.step();
}

std::vector<SurveySummary> selectSurveySummaries(sqlite::Connection& db) {
    std::vector<SurveySummary> surveys;
    {
        // Room for every survey at once: growing would move them all several times over. A
        // survey added meanwhile by another program only costs one more move.
        auto count = db.prepare("SELECT count(*) FROM surveys");
        if (count.step())
            surveys.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, count.integer(0))));
    }
    // id is the rowid: newest first is the table's own order read backwards, no sorting.
    auto row = db.prepare(
        "SELECT id, time, customer, surveyor, place, latitude, longitude, entry_depth_range,"
        " entry_sensor_range, recipient, uuid, uploaded, upload_failure FROM surveys"
        " ORDER BY id DESC");
    while (row.step()) {
        // The reference holds only until the next emplace_back(), so it is used within this round
        // alone.
        SurveySummary& s = surveys.emplace_back();
        s.id = row.integer(0);
        row.readText(1, s.time);
        row.readText(2, s.customer);
        row.readText(3, s.surveyor);
        row.readText(4, s.place);
        row.readText(5, s.latitude);
        row.readText(6, s.longitude);
        row.readText(7, s.depthRange);
        row.readText(8, s.sensorRange);
        row.readText(9, s.recipient);
        row.readText(10, s.uuid);
        // NULL leaves the text empty, which a listing takes as still waiting.
        if (!row.isNull(11))
            row.readText(11, s.uploaded);
        if (!row.isNull(12))
            row.readText(12, s.uploadFailure);
    }
    // All fixes come from one query and are matched in memory, instead of one query per survey.
    const auto fixes = selectGnssRows(db);
    for (auto& s : surveys)
        if (const auto fix = fixes.find(s.id); fix != fixes.end())
            s.gnss = fix->second;
    return surveys;
}

std::int64_t highestSurveyNumber(sqlite::Connection& db) {
    // The counter remembers deleted rows: with surveys 1 to 7 archived and 6 and 7 removed, the
    // highest row is 5 but the answer is 7, so 6 is not taken for unused. Each coalesce is needed
    // because SQLite's max() of two values is NULL when either is, as with an empty table.
    auto select =
        db.prepare("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'surveys'),"
                   " 0), coalesce((SELECT max(id) FROM surveys), 0))");
    return select.step() ? select.integer(0) : 0;
}

// A failed upload leaves `uploaded` NULL, so the survey stays in this list until
// setSurveyUploaded() fills it.
std::vector<std::int64_t> selectWaitingSurveys(sqlite::Connection& db) {
    std::vector<std::int64_t> ids;
    auto select = db.prepare("SELECT id FROM surveys WHERE uploaded IS NULL ORDER BY id");
    while (select.step())
        ids.push_back(select.integer(0));
    return ids;
}

void setSurveyUploaded(sqlite::Connection& db, std::int64_t id, const std::string& time) {
    // An id without a row changes nothing and raises no error.
    auto update = db.prepare("UPDATE surveys SET uploaded = ?, upload_failure = NULL WHERE id = ?");
    update.bind(time).bind(id).run();
}

void setSurveyUploadFailure(sqlite::Connection& db, std::int64_t id, const std::string& why) {
    // The condition on `uploaded` keeps a failure reported late from marking a survey that is
    // already confirmed.
    auto update =
        db.prepare("UPDATE surveys SET upload_failure = ? WHERE id = ? AND uploaded IS NULL");
    update.bind(why).bind(id).run();
}

std::optional<std::int64_t> surveyNumberOfUuid(sqlite::Connection& db, const std::string& uuid) {
    auto select = db.prepare("SELECT id FROM surveys WHERE uuid = ?");
    select.bind(uuid);
    if (!select.step())
        return std::nullopt;
    return select.integer(0);
}

bool deleteSurveyRow(sqlite::Connection& db, std::int64_t id) {
    auto remove = db.prepare("DELETE FROM surveys WHERE id = ?");
    remove.bind(id).run();
    // Read straight after the delete, since another change on this connection would replace the
    // count.
    return db.changes() > 0;
}

std::vector<std::int64_t> deleteAllButNewest(sqlite::Connection& db, std::int64_t count) {
    std::vector<std::int64_t> old;
    {
        // SQLite takes OFFSET only after a LIMIT, and -1 means no limit. A count of 0 skips
        // nothing and so selects every survey, unlike keepNewest(), where 0 keeps all.
        auto select = db.prepare("SELECT id FROM surveys ORDER BY id DESC LIMIT -1 OFFSET ?");
        select.bind(count);
        while (select.step())
            old.push_back(select.integer(0));
    }
    if (!old.empty()) {
        // The first id in `old` is the highest of those to go. With surveys 9, 7, 4 and 2 and a
        // count of 2, `old` is 4, 2 and everything up to 4 is deleted.
        auto remove = db.prepare("DELETE FROM surveys WHERE id <= ?");
        remove.bind(old.front()).run();
    }
    return old;
}

} // namespace ds
