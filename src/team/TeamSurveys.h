// The team archive's surveys as another laptop finds them: listed, fetched on demand into the
// local archive (every file checked against its SHA-256), and deleted by an administrator.
#pragma once

#include "archive/SurveySummary.h"
#include "platform/postgres/PgConnection.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ds {

class SurveyArchive;

struct TeamSurvey {
    std::int64_t number = 0; // the server's number
    SurveySummary summary;   // id is the number on the laptop that made it
    std::string laptop;      // host name of that laptop
    std::string uploaded;    // when the server took it, UTC
};

// What a listing of the team's surveys reads.
enum class TeamListing {
    Everything,
    // Latitude, longitude and GNSS fix left empty: what a table of the surveys shows.
    WithoutPosition,
};

// Every survey on the server, newest upload first. Throws pg::Failure.
std::vector<TeamSurvey> listTeamSurveys(pg::Connection& server,
                                        TeamListing listing = TeamListing::Everything);
// The same, one survey at a time: `each` gets one object, refilled for every survey (it may move
// from it).
void forEachTeamSurvey(pg::Connection& server, const std::function<void(TeamSurvey&)>& each,
                       TeamListing listing = TeamListing::Everything);

// A team survey named by its UUID or, as "N", by its server number.
struct TeamSurveyKey {
    std::string uuid;
    std::int64_t number = 0;
    std::string shown() const { return uuid.empty() ? std::to_string(number) : uuid; }
};

// Survey `key` in the local archive: the local copy when there is one, else its files fetched
// from the server, checked against their SHA-256 and archived here (marked uploaded). Gives its
// local number. Throws pg::Failure, or ArchiveError when it cannot be kept here.
std::int64_t fetchTeamSurvey(pg::Connection& server, SurveyArchive& archive,
                             const TeamSurveyKey& key);

// Deletes survey `key` from the server (every laptop's copy stays). Needs the administrator
// role: throws pg::Failure PermissionDenied with a message that says so; ArchiveError-free.
void deleteTeamSurvey(pg::Connection& server, const TeamSurveyKey& key);

} // namespace ds
