// What profile.pdf says about itself beside its pages: the document information a reader shows
// as the file's properties, and where the printed maker's address leads when clicked.
#pragma once

#include "core/SurveyRecord.h"
#include "platform/clock/Clock.h"
#include "platform/pdf/PdfDisplayList.h"

#include <optional>
#include <string>
#include <string_view>

namespace ds {

// Title "Survey Report for " and the Customer Name entry as typed, Author the Surveyor Name
// entry as typed (the record holds the two crossed), Creator "Depth Survey <version>", and the
// creation date `created`: the moment the report prints as its timestamp, with the local time
// zone's offset.
PdfDocumentInfo reportInfo(const SurveyRecord& record, const LocalDateTime& created);

// The address a click on the printed `site` opens: the site itself when it is an http or https
// address, "http://" before it when it names no scheme; nothing for another scheme.
std::optional<std::string> makerSiteLink(std::string_view site);

} // namespace ds
