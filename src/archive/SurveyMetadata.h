// survey.json, kept in every survey's folder beside its six files: the survey's row as it was
// archived, so that the database can be made again from the folders alone
// (`depthsurvey-archive rebuild`) when it is lost or damaged.
#pragma once

#include "archive/ArchivedSurvey.h"

#include <QJsonObject>
#include <string>

namespace ds {

inline constexpr const char* kSurveyMetadataFile = "survey.json";

// The survey as JSON text. A text that is not valid UTF-8 is kept byte for byte as
// {"base64": ...}, since a JSON string cannot hold it.
std::string surveyMetadata(const ArchivedSurvey& survey);

// A GNSS fix as the "gnss" object of survey.json, of `depthsurvey-archive list --json` and of
// the map export.
QJsonObject gnssJson(const GnssFix& fix);

// The survey that surveyMetadata() wrote; throws ArchiveError saying what is wrong with `text`.
ArchivedSurvey parseSurveyMetadata(const std::string& text);

} // namespace ds
