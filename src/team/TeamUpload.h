// Uploads the surveys the team archive has not confirmed yet. Each survey is one server
// transaction holding its row and its six files with their SHA-256, which the server checks on
// arrival; the survey's UUID is the key, so a survey the server already has (an earlier try
// committed and the laptop never heard) is a no-op, never a second copy, and a connection cut
// before the commit leaves nothing on the server. Only a confirmed survey is marked uploaded.
#pragma once

#include "platform/postgres/PgConnection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ds {

class SurveyArchive;

struct TeamUploadOutcome {
    int uploaded = 0;     // confirmed by the server in this run (no-ops included)
    int stillWaiting = 0; // left waiting: not tried before the deadline, or failed
    std::optional<pg::FailureKind> failure;
    std::string failureLine; // one line, empty when nothing failed
};

using TeamUploadProgress = std::function<void(int done, int total)>;

// Uploads every waiting survey of `archive`, oldest first, starting none after `deadline`. A
// failure is kept with each survey it left waiting (its short reason) and given back; never
// throws for the server's sake.
TeamUploadOutcome uploadWaitingSurveys(
    SurveyArchive& archive, const pg::ConnectionSettings& server,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    const TeamUploadProgress& progress = {});

// Uploads survey `id` over an open connection whose schema was checked (its version, which
// decides the columns sent), and gives the time the server confirmed it. Throws pg::Failure, or
// ArchiveError when its files cannot be read.
std::string uploadSurvey(pg::Connection& server, SurveyArchive& archive, std::int64_t id,
                         int schemaVersion);

// This machine's host name, as the server's laptop column keeps it.
std::string laptopName();

} // namespace ds
