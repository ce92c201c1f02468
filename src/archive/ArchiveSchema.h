// The archive database's tables, by version. A database of an older version is brought up to
// date step by step when it is opened; one of a newer version is refused, not touched.
#pragma once

#include <vector>

namespace ds {

// archiveMigrations()[n] takes a database from version n to version n + 1; its last statement
// sets PRAGMA user_version to n + 1.
const std::vector<std::vector<const char*>>& archiveMigrations();

inline int archiveSchemaVersion() {
    return static_cast<int>(archiveMigrations().size());
}

} // namespace ds
