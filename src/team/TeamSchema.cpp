#include "team/TeamSchema.h"

#include "platform/postgres/PgConnection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {
namespace {

// packaging/team-archive.sql cut into version 1 and the steps after it, each of which begins
// with a line "-- Version N:" and ends by setting depthsurvey_schema.version to N.
struct SchemaSteps {
    std::string first;
    std::vector<std::string> later; // later[n] takes the schema from version n + 1 to n + 2
};

const SchemaSteps& schemaSteps() {
    static const SchemaSteps steps = [] {
        SchemaSteps cut;
        const std::string_view file = teamSchemaSql();
        constexpr std::string_view kMarker = "\n-- Version ";
        std::size_t start = 0;
        std::size_t next = file.find(kMarker);
        cut.first = std::string(file.substr(0, next));
        while (next != std::string_view::npos) {
            start = next + 1;
            next = file.find(kMarker, start);
            cut.later.emplace_back(file.substr(
                start, next == std::string_view::npos ? std::string_view::npos : next - start));
        }
        return cut;
    }();
    return steps;
}

bool schemaTableExists(pg::Connection& server) {
    return server.exec("SELECT to_regclass('depthsurvey_schema') IS NOT NULL").text(0, 0) == "t";
}

} // namespace

int teamSchemaVersion() {
    return 1 + static_cast<int>(schemaSteps().later.size());
}

int checkTeamSchema(pg::Connection& server) {
    // One round trip: a missing table is the server's "undefined table" error.
    std::optional<pg::Result> found;
    try {
        found = server.exec("SELECT max(version) FROM depthsurvey_schema");
    } catch (const pg::Failure& failure) {
        if (failure.sqlState() != "42P01")
            throw;
        throw pg::Failure(pg::FailureKind::SchemaMissing,
                          "the database holds no team archive — run depthsurvey-archive "
                          "server-init with an administrator's connection");
    }
    const pg::Result& rows = *found;
    const int version =
        rows.rows() == 1 && !rows.isNull(0, 0) ? static_cast<int>(rows.integer(0, 0)) : 0;
    if (version > teamSchemaVersion())
        throw pg::Failure(pg::FailureKind::SchemaNewer,
                          "the team archive's schema is version " + std::to_string(version) +
                              ", newer than this Depth Survey reads (" +
                              std::to_string(teamSchemaVersion()) +
                              "): update Depth Survey on this laptop");
    return version;
}

TeamServerInit initTeamServer(pg::Connection& server) {
    TeamServerInit result;
    server.exec("BEGIN");
    try {
        // Two set-ups at once take turns here rather than fail on the second CREATE TABLE.
        server.exec("SELECT pg_advisory_xact_lock(4242, 1)");
        server.exec("SAVEPOINT postgis");
        try {
            server.exec("CREATE EXTENSION IF NOT EXISTS postgis");
            server.exec("RELEASE SAVEPOINT postgis");
        } catch (const pg::Failure&) {
            // Not installed, or not ours to create: the archive works without the map column.
            server.exec("ROLLBACK TO SAVEPOINT postgis");
        }
        if (schemaTableExists(server)) {
            result.foundVersion = checkTeamSchema(server);
        } else {
            server.exec(schemaSteps().first);
            result.foundVersion = 0;
        }
        for (int version = std::max(1, result.foundVersion); version < teamSchemaVersion();
             ++version)
            server.exec(schemaSteps().later[static_cast<std::size_t>(version - 1)]);
        result.version = teamSchemaVersion();
        result.postgis = server
                             .exec("SELECT EXISTS (SELECT 1 FROM information_schema.columns WHERE "
                                   "table_name = 'surveys' AND column_name = 'position')")
                             .text(0, 0) == "t";
        server.exec("COMMIT");
    } catch (...) {
        try {
            server.exec("ROLLBACK");
        } catch (const pg::Failure&) {
        }
        throw;
    }
    return result;
}

} // namespace ds
