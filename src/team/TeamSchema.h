// The team archive's tables on the PostgreSQL server, by version: packaging/team-archive.sql (the
// same text a DBA can run with psql) makes version 1 and then takes each later version's step.
#pragma once

namespace ds::pg {
class Connection;
}

namespace ds {

// The newest server schema this program knows and reads.
int teamSchemaVersion();

// packaging/team-archive.sql as built in.
const char* teamSchemaSql();

// The server's schema version; throws pg::Failure SchemaMissing when there is none, and
// SchemaNewer when it is newer than teamSchemaVersion().
int checkTeamSchema(pg::Connection& server);

struct TeamServerInit {
    int foundVersion = 0; // 0: there was no schema
    int version = 0;      // the version now
    bool postgis = false; // the map column is there
};

// Makes or brings up to date the schema and the two roles, in one transaction. Tries to create
// the PostGIS extension first and goes on without it when that is refused or not installed.
// Throws pg::Failure.
TeamServerInit initTeamServer(pg::Connection& server);

} // namespace ds
