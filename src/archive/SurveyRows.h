// The surveys table row by row: every statement is a constant with bound parameters.
#pragma once

#include "archive/ArchivedSurvey.h"
#include "archive/Sqlite.h"
#include "archive/SurveySummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ds {

// Inserts `survey` under its own id. Throws sqlite::Failure, as every function here.
void insertSurveyRow(sqlite::Connection& db, const ArchivedSurvey& survey);

std::optional<ArchivedSurvey> selectSurveyRow(sqlite::Connection& db, std::int64_t id);

bool surveyRowExists(sqlite::Connection& db, std::int64_t id);

// Every survey as a listing shows it, newest first.
std::vector<SurveySummary> selectSurveySummaries(sqlite::Connection& db);

// The highest number ever given: AUTOINCREMENT's counter, or the highest row if that is higher.
std::int64_t highestSurveyNumber(sqlite::Connection& db);

// The surveys the team archive has not confirmed yet, oldest first.
std::vector<std::int64_t> selectWaitingSurveys(sqlite::Connection& db);
// The server confirmed survey `id` at `time`; its last failure goes.
void setSurveyUploaded(sqlite::Connection& db, std::int64_t id, const std::string& time);
// Why the last upload of a waiting survey did not get through.
void setSurveyUploadFailure(sqlite::Connection& db, std::int64_t id, const std::string& why);
std::optional<std::int64_t> surveyNumberOfUuid(sqlite::Connection& db, const std::string& uuid);

// Deletes survey `id`'s row; false when there was none.
bool deleteSurveyRow(sqlite::Connection& db, std::int64_t id);

// The ids of every survey but the newest `count`, newest first, and their rows deleted.
std::vector<std::int64_t> deleteAllButNewest(sqlite::Connection& db, std::int64_t count);

} // namespace ds
