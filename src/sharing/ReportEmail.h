// Send Report: mails the survey report profile.pdf from the working directory to the record's
// recipient over SMTP submission with STARTTLS and login.
#pragma once

#include "core/KeepAlive.h"
#include "core/Settings.h"
#include "core/SurveyRecord.h"

#include <string>

namespace ds {

// Mails ./profile.pdf to record.toaddr. The file is read and the message built before any
// connection is opened. Throws CommandFailure with one line telling the operator what to do;
// on success it shows and prints nothing.
void emailReport(const SurveyRecord& record, const Settings& settings,
                 const KeepAlive& keepAlive = {});

// The whole message with CR LF line ends: the text part and profile.pdf as a base64 attachment.
std::string composeReportMessage(const std::string& fromaddr, const std::string& toaddr,
                                 const std::string& pdfBytes, const std::string& boundary);

// pdfBytes in base64, lines of 76 characters, each ended by CR LF except the last.
std::string base64Lines(const std::string& bytes);

} // namespace ds
