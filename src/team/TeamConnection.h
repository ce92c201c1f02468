// The team archive's connection as the settings give it.
#pragma once

#include "platform/postgres/PgConnection.h"

namespace ds {

struct Settings;

// Whether the settings name a team archive at all (teamArchive not empty).
bool teamArchiveOn(const Settings& settings);

// The connection settings of the team archive: teamArchive, teamPassword and teamUploadLimit.
// Throws CommandFailure when teamArchive is empty or a value was refused.
pg::ConnectionSettings teamConnectionSettings(const Settings& settings);

// One line for an operator: "team archive: server unreachable (connection to server at ...)".
std::string teamFailureLine(const pg::Failure& failure);

} // namespace ds
