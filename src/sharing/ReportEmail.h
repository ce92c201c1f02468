// Send Report: mails the survey report profile.pdf from the working directory to the record's
// recipient over SMTP submission with STARTTLS and login.
#pragma once

#include "core/KeepAlive.h"
#include "core/RequiredSetting.h"
#include "core/SurveyRecord.h"

#include <filesystem>
#include <string>

namespace ds {

// The mail account and server Send Report uses.
struct MailSettings {
    RequiredSetting server;    // smtpServer: a host name
    int port = 587;            // smtpPort
    std::string caFile;        // smtpCaFile: an extra trusted CA bundle, or empty
    RequiredSetting fromaddr;  // the sender: "From" header, envelope sender and login name
    RequiredSetting password;  // mailPassword
    std::string mailRecipient; // the recipient until a scan takes the Email id
};

// Mails profile.pdf of `folder` (the working directory unless an archived survey's folder is
// given) to record.toaddr. The addresses, the server name and the file are checked
// before any connection is opened; the report is encoded while it is sent, in bounded memory,
// with keepAlive called meanwhile. Throws CommandFailure with one line telling the operator what
// to do; on success it shows and prints nothing.
void emailReport(const SurveyRecord& record, const MailSettings& settings,
                 const KeepAlive& keepAlive = {}, const std::filesystem::path& folder = ".");

// For Send Report once a scan of this run has taken `recipient`: throws CommandFailure with one
// line saying whose report it is when the report in `folder` was written for another recipient
// (a failed scan leaves the last good report in place, which may be another customer's). A
// report without a note of its recipient passes.
void refuseReportOfAnotherRecipient(const std::string& recipient,
                                    const std::filesystem::path& folder = ".");

} // namespace ds
