// The fixes of surveys positioned by GNSS, in a table of their own beside the surveys: a typed
// position has no row there.
#pragma once

#include "archive/GnssFix.h"
#include "archive/Sqlite.h"

#include <cstdint>
#include <map>
#include <optional>

namespace ds {

void insertGnssRow(sqlite::Connection& db, std::int64_t surveyId, const GnssFix& fix);
std::optional<GnssFix> selectGnssRow(sqlite::Connection& db, std::int64_t surveyId);
// Every fix, by survey number.
std::map<std::int64_t, GnssFix> selectGnssRows(sqlite::Connection& db);

} // namespace ds
