// survey.json, kept in every survey's folder beside its six files: the survey's row as it was
// archived, so that the database can be made again from the folders alone
// (`depthsurvey-archive rebuild`) when it is lost or damaged.
#pragma once

#include "archive/ArchivedSurvey.h"

#include <string>

namespace ds {

inline constexpr const char* kSurveyMetadataFile = "survey.json";

// The survey as JSON text. A text that is not valid UTF-8 is kept byte for byte as
// {"base64": ...}, since a JSON string cannot hold it.
std::string surveyMetadata(const ArchivedSurvey& survey);

// The survey that surveyMetadata() wrote; throws ArchiveError saying what is wrong with `text`.
ArchivedSurvey parseSurveyMetadata(const std::string& text);

} // namespace ds
