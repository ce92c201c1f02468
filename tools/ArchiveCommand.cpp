// depthsurvey-archive: finds, shows, exports, re-sends and deletes the surveys that Profile Scan
// archived, from the command line.
#include "app/ArchivedReport.h"
#include "app/ModuleSettings.h"
#include "app/SettingsProblems.h"
#include "app/SurveyMap.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "core/CommandFailure.h"
#include "core/CommandLine.h"
#include "core/NumberText.h"
#include "core/ProgramNameStreamBuf.h"
#include "core/Settings.h"
#include "platform/map/PointLayerFile.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "team/TeamConnection.h"
#include "team/TeamSchema.h"
#include "team/TeamSurveys.h"
#include "team/TeamSync.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// This text is handed to answersHelpOrVersion in main and is the whole description of the commands
// a user sees. Command names, options and limits are written here by hand and checked separately
// in run, so a change to one needs the same change in the other.
const char* const kUsage = R"(Usage: depthsurvey-archive COMMAND [ARGUMENTS]

Every Profile Scan that wrote its report is kept in the survey archive: the form as typed, the
values the report printed, the unit's answer, the seed when one was given, and byte-identical
copies of result.csv, Figure_1.png..Figure_4.png and profile.pdf. The archive is the folder of
the setting archiveDir (DEPTHSURVEY_ARCHIVE_DIR; default $XDG_DATA_HOME/depthsurvey, that is
~/.local/share/depthsurvey).

  list [--json]        every survey, newest first: number, time, customer, surveyor, place,
                       Depth Range, Sensor Range, recipient, uuid and uploaded (the time the
                       team archive confirmed it, or "waiting: REASON"), separated by tabs;
                       --json prints one JSON object per line instead
  list --team [--json] every survey in the team archive, newest upload first: the server's
                       number, the same fields, laptop (the host name that made it) and the
                       upload time
  show ID              everything kept about survey ID, and the folder of its files
  export ID DIR        copies the six files of survey ID into DIR (made when missing), byte for
                       byte; files already in DIR are never replaced
  send ID [--to ADDR]  mails the survey's profile.pdf as Send Report does, to the survey's
                       recipient or to ADDR
  delete ID            removes survey ID and its files from this laptop only (the team
                       archive keeps its copy)
  delete --team ID     removes survey ID from the team archive (needs the administrator role)
  sync [--within S]    uploads every survey still waiting for the team archive, starting
                       none after S seconds
  server-init [CONN]   with an administrator's connection (CONN, else teamArchive): creates or
                       updates the team archive's tables and the roles depthsurvey_surveyor
                       and depthsurvey_administrator; PostGIS is used when it can be
  delete ID            removes survey ID and its files
  export-map FILE [--since DATE] [--customer TEXT] [--force]
                       writes the surveys as a map layer of WGS 84 points, one per survey with
                       its number, time, names, place, ranges, Total BHD, report figures, GNSS
                       error and report path: FILE.gpkg (GeoPackage), FILE.geojson or FILE.kml
                       (Google Earth); --since keeps surveys made on DATE (YYYY-MM-DD) or later,
                       --customer those whose customer holds TEXT (any case); an existing FILE
                       is replaced only with --force
  export-map FILE --ids-from-stdin [--force]
                       the same for the surveys whose numbers standard input gives, one a line,
                       in that order (the Surveys window's "Export map..." runs this)
  rebuild              makes the database again from the survey folders after it was lost or
                       damaged (move a damaged surveys.sqlite aside first): takes in every
                       folder surveys/N that holds the six files and the survey.json archiving
                       wrote there, and names each folder it leaves as it is
  --help               show this text
  --version            show the version

ID is the survey's number in this laptop's archive, or its UUID; "--team N" (show, export,
send, delete) is the team archive's number N. A team survey not on this laptop is fetched
into the local archive first, every file checked against its SHA-256.

Settings come from the settings file and DEPTHSURVEY_* environment variables (see
docs/settings.md). A failure message goes to standard error, each line starting with
"depthsurvey-archive: ". Exit status: 0 success, 1 the command failed, 2 bad usage.
)";

// Thrown for arguments that can't be carried out as typed. It does not derive from std::exception,
// so the general handler in main would not take it; main has a handler of its own that passes the
// message to ds::usageError. The message holds no program name.
struct UsageError {
    std::string message;
};

// Takes the whole text or nothing: from_chars skips no blanks and stops at the first character
// that is no digit, so "12x" ends early and is refused, as are "+5", an empty text and a number
// too large for 64 bits. "0" and "-3" parse but fail the lower bound, which leaves 0 free to mean
// "no number" in SurveyRef and in the delete command.
std::int64_t surveyNumber(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 1)
        throw UsageError{"a survey number is a whole number from 1 up, not \"" + text + "\""};
    return id;
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or 0.
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
    // The cast keeps bytes from 0x80 up positive where char is signed; the range tests below
    // depend on that. The text must not be empty, since its first byte is read without a check,
    // and the callers loop only while something is left.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        // ASCII stands for itself and needs no continuation bytes, so the checks at the end are
        // skipped.
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        // Lead bytes 0xc0 and 0xc1 are left out because they could only begin an overlong form of
        // an ASCII character. The mask keeps the payload bits of the lead byte, and `lowest` is
        // the smallest code point that really needs this length.
        length = 2, point = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, point = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
        // A continuation byte standing alone (0x80 to 0xbf), 0xc0, 0xc1 and everything from 0xf5
        // up can't begin a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this test must come before the loop,
    // which reads up to `length` bytes.
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For c2 9b the lead gives 0x02, and 0x02 << 6 |
        // 0x1b is 0x9b, a C1 control.
        point = (point << 6) | (byte(i) & 0x3f);
    }
    // Well-formed bytes can still spell a forbidden value. e0 80 80 gives 0, below the 0x800 that
    // three bytes need; ed a0 80 gives 0xd800, a surrogate; f4 90 80 80 gives 0x110000, past the
    // end of Unicode. `point` has been written by then, so callers must go by the returned length.
    if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return 0;
    return length;
}

// A text as the terminal is to show it: on one line, since a name holding a tab or a line
// break must not split a survey's line (they become spaces), and with every other control
// character written out visibly, so that an entry can neither move the cursor nor colour,
// retitle or reprogram the terminal: C0 and DEL as \x1b, C1 as \u009b, a byte that is no
// UTF-8 as \xff, and the backslash itself as \\.
// Appends `text` to `shown` as terminalText gives it.
void appendTerminalText(std::string& shown, std::string_view text) {
    char escape[8];
    while (!text.empty()) {
        // Printable ASCII, by far the most common, goes as it is in one piece.
        std::size_t plain = 0;
        // Bytes from 0x80 up end the run whether char is signed or not: as negative values they
        // fail the first comparison, as positive ones the second. The backslash ends it too, since
        // it has to be doubled.
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f &&
               text[plain] != '\\')
            ++plain;
        if (plain > 0) {
            shown.append(text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        char32_t point = 0;
        const std::size_t length = utf8Sequence(text, point);
        if (length == 0) {
            // Only the one bad byte is used up, so reading resumes at the very next byte and a
            // good character after it is kept: c3 41 becomes \xc3 followed by A.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[0]));
            shown += escape;
            text.remove_prefix(1);
            continue;
        }
        // Each of these becomes one space, so a CR LF pair gives two. They must be tested before
        // the general C0 case below, which would write them as \x09, \x0a and \x0d.
        if (point == '\t' || point == '\n' || point == '\r')
            shown += ' ';
        else if (point == '\\')
            shown += "\\\\";
        else if (point < 0x20 || point == 0x7f) {
            // This form has two digits, the same as for a byte that is no UTF-8, but the two can't
            // be confused: here the value is below 0x20 or is 0x7f, there it is 0x80 or more.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
            shown += escape;
        } else if (point >= 0x80 && point <= 0x9f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
            shown += escape;
        } else {
            // Any other valid character is copied with its original bytes, so accented names and
            // other scripts stay readable.
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

// Returns the escaped text as a new string for the places that print single values. listTeam calls
// appendTerminalText directly instead and so writes into its one buffer without a temporary string
// for each cell. The reserved size is only a first guess, as escapes make the result longer than
// the input.
std::string terminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    appendTerminalText(shown, text);
    return shown;
}

// Qt's JSON writer escapes C0 controls but leaves DEL and C1 controls as they are; in a JSON
// text they can only stand inside a string, where \u007f and \u009b mean the same.
std::string jsonForTerminal(const std::string& json) {
    // Works on the finished JSON text byte by byte, without parsing it. That is enough because
    // 0x7f never occurs inside a multi-byte UTF-8 character, and 0xc2 occurs only as the lead of a
    // two-byte one.
    std::string shown;
    shown.reserve(json.size());
    char escape[8];
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        // At the last byte `next` is 0, which lies outside 0x80 to 0x9f, so a closing 0xc2 is
        // copied and nothing past the end is read.
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0u;
        if (byte == 0x7f) {
            shown += "\\u007f";
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", next);
            shown += escape;
            ++i;
        } else {
            shown += json[i];
        }
    }
    return shown;
}

// Builds the object behind a `list --json` line. The text fields are present even when empty; only
// uploadFailure and gnss are left out when there is nothing to tell. appendTeamJson writes the
// same keys by hand, so a key added, renamed or removed here must be changed there too, or team
// lines would differ depending on which of the two wrote them.
QJsonObject json(const ds::SurveySummary& s) {
    auto q = [](const std::string& text) { return QString::fromStdString(text); };
    QJsonObject o;
    o[QStringLiteral("id")] = static_cast<qint64>(s.id);
    o[QStringLiteral("time")] = q(s.time);
    o[QStringLiteral("customer")] = q(s.customer);
    o[QStringLiteral("surveyor")] = q(s.surveyor);
    o[QStringLiteral("place")] = q(s.place);
    o[QStringLiteral("depthRange")] = q(s.depthRange);
    o[QStringLiteral("sensorRange")] = q(s.sensorRange);
    o[QStringLiteral("latitude")] = q(s.latitude);
    o[QStringLiteral("longitude")] = q(s.longitude);
    o[QStringLiteral("recipient")] = q(s.recipient);
    o[QStringLiteral("uuid")] = q(s.uuid);
    o[QStringLiteral("uploaded")] = q(s.uploaded);
    if (!s.uploadFailure.empty())
        o[QStringLiteral("uploadFailure")] = q(s.uploadFailure);
    if (s.gnss)
        o[QStringLiteral("gnss")] = ds::gnssJson(*s.gnss);
    return o;
}

// Prints surveys in the order given. The table has its header line even for an empty list, while
// JSON output is then empty, so each line a reading program gets is one object. In the table the
// last column holds the upload time, or "waiting", or "waiting: " and the reason, in that order of
// preference.
void list(const std::vector<ds::SurveySummary>& surveys, bool asJson) {
    if (!asJson)
        std::cout << "id\ttime\tcustomer\tsurveyor\tplace\tdepthRange\tsensorRange\trecipient\t"
                     "uuid\tuploaded\n";
    for (const auto& s : surveys) {
        if (asJson) {
            std::cout << jsonForTerminal(
                             QJsonDocument(json(s)).toJson(QJsonDocument::Compact).toStdString())
                      << '\n';
            continue;
        }
        std::cout << s.id;
        for (const auto* text : {&s.time, &s.customer, &s.surveyor, &s.place, &s.depthRange,
                                 &s.sensorRange, &s.recipient})
            std::cout << '\t' << terminalText(*text);
        std::cout << '\t' << s.uuid << '\t'
                  << terminalText(!s.uploaded.empty()       ? s.uploaded
                                  : s.uploadFailure.empty() ? std::string("waiting")
                                                            : "waiting: " + s.uploadFailure)
                  << '\n';
    }
}

// Reads the survey once and prints one "label: value" line for each entry. The fields of `entries`
// are what was typed into the form; the rows from "Customer" on are the values kept beside them.
// Each value passes through terminalText, so an entry or unit answer with line breaks still takes
// up one line.
void show(const ds::SurveyArchive& archive, std::int64_t id) {
    const auto s = archive.get(id);
    const auto& e = s.entries;
    // The units the report prints its values in; an entry is shown as typed, its unit named in
    // the caption.
    const auto in = [](const std::string& value, const char* unit) {
        // An empty value stays empty, as a unit standing alone would look like a reading.
        return value.empty() ? value : value + " " + unit;
    };
    const std::pair<const char*, std::string> lines[] = {
        {"Survey", std::to_string(s.id)},
        {"UUID", s.uuid},
        {"Time", s.time},
        {"Customer Name entry", e.name_field},
        {"Surveyor Name entry", e.course_field},
        {"Depth Range entry (m)", e.sem_field},
        {"Sensor Range entry (m)", e.maX_field},
        {"Latitude entry (decimal degrees)", e.form_no_field},
        {"Longitude entry (decimal degrees)", e.contact_no_field},
        {"Email id entry", e.email_id_field},
        {"Location Name entry", e.address_field},
        {"Customer", s.customer},
        {"Surveyor", s.surveyor},
        {"Place", s.place},
        {"Latitude", in(s.latitude, "decimal degrees")},
        {"Longitude", in(s.longitude, "decimal degrees")},
        {"Source 1", in(s.source1, "m")},
        {"Source 2", in(s.source2, "m")},
        {"Source 3", in(s.source3, "m")},
        {"Total BHD", in(s.totalBHD, "m")},
        {"Rock Strength", std::to_string(s.rockStrength) + " %"},
        {"Water Quantum", std::to_string(s.waterQuantum) + " LPH"},
        {"Water Quality", std::to_string(s.waterQuality) + " %"},
        {"Salinity", std::to_string(s.salinity) + " %"},
        {"Permiability", std::to_string(s.permiability) + " %"},
        {"Unit answer", s.unitAnswer},
        {"Seed", s.seed ? std::to_string(*s.seed) : std::string("(none)")},
        {"Recipient", s.recipient},
        {"Files", archive.surveyFolder(id).string()},
    };
    for (const auto& [label, value] : lines)
        std::cout << label << ": " << terminalText(value) << '\n';
    // The GNSS line appears only for a survey that has a fix, and an error that was not recorded
    // is printed as "error unknown" so that it is not taken for zero.
    if (s.gnss)
        std::cout << "GNSS fix: " << s.gnss->mode << "-D, " << s.gnss->satellites << " satellites, "
                  << (s.gnss->errorMetres ? "\u00b1" + ds::numberText(*s.gnss->errorMetres) + " m"
                                          : std::string("error unknown"))
                  << ", " << terminalText(s.gnss->fixTime) << '\n';
}

// Opens the archive in the Rebuilding mode, which is why run calls this before its own opening of
// the archive. Folders left alone go to standard error and those taken in to standard output. The
// closing line gives two counts: the surveys taken in by this run and all that the archive lists
// afterwards.
void rebuild(const std::filesystem::path& folder) {
    ds::SurveyArchive archive(folder, ds::ArchiveOpening::Rebuilding);
    const auto done = archive.rebuild();
    for (const auto& note : done.leftAlone)
        std::cerr << "depthsurvey-archive: left as it is: " << terminalText(note) << '\n';
    for (const auto id : done.takenIn)
        std::cout << "Survey " << id << " taken in\n";
    std::cout << done.takenIn.size() << (done.takenIn.size() == 1 ? " survey" : " surveys")
              << " taken in, " << archive.list().size() << " in the archive\n";
    // What the folders were missing only now becomes clear: leftovers of interrupted work.
    archive.cleanUp();
}

// A survey as a command names it: a local number, a UUID, or "--team N".
struct SurveyRef {
    // Stays 0 when the survey was named by UUID; surveyNumber accepts nothing below 1, so 0 can't
    // be a number the user gave.
    std::int64_t number = 0;
    // Lower case, and empty when the survey was named by number. Code that gets a SurveyRef tells
    // the two kinds apart by testing whether this is empty.
    std::string uuid;
    bool team = false; // number is the team archive's
};

// Reads "[--team] ID" at args[at]; gives the index after it.
std::size_t surveyRef(const std::vector<std::string>& args, std::size_t at, SurveyRef& ref) {
    // "--team" counts only in front of the survey. For the arguments export --team 7 out, reading
    // starts at 1, sets `team`, takes 7 as the number and returns 3, the index of the folder. The
    // caller compares the result with the argument count to find missing or extra arguments.
    if (at < args.size() && args[at] == "--team") {
        ref.team = true;
        ++at;
    }
    if (at >= args.size())
        throw UsageError{args[0] + " needs a survey number or UUID"};
    std::string text = args[at];
    // UUIDs are compared in lower case, so one typed in capitals is found as well. Only the copy
    // is changed: a text that is no UUID goes to surveyNumber as typed, and the error message
    // quotes it that way.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ds::isSurveyUuid(text))
        ref.uuid = text;
    else
        ref.number = surveyNumber(args[at]);
    return at + 1;
}

// A team survey is its laptop's own object with two keys more. `id` remains the number on the
// laptop that made the survey, while `number` is the one the team archive gave it and the one
// "--team N" refers to.
QJsonObject json(const ds::TeamSurvey& t) {
    QJsonObject o = json(t.summary);
    o[QStringLiteral("number")] = static_cast<qint64>(t.number);
    o[QStringLiteral("laptop")] = QString::fromStdString(t.laptop);
    return o;
}

// Appends `text` as a JSON string escaped as Qt's writer escapes it, so that a team survey's line
// reads as its laptop's own `list --json` line; false, with `out` left part-written, when the
// text is not UTF-8.
bool appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t length = 1;
        // A character beyond ASCII is checked and then copied unescaped. DEL and C1 controls
        // therefore pass through here, as they do through Qt's writer, and listTeam sends the line
        // through jsonForTerminal afterwards.
        if (byte >= 0x80) {
            char32_t point = 0;
            length = utf8Sequence(text, point);
            if (length == 0)
                return false;
            out.append(text.substr(0, length));
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            out += '\\';
            switch (byte) {
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:
                out += "u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            }
        } else {
            out += static_cast<char>(byte);
        }
        text.remove_prefix(length);
    }
    out += '"';
    return true;
}

// A team survey's `list --team --json` line without a QJsonObject, which costs more than all the
// rest of a long listing: the keys in the order Qt's writer sorts them. False when a text is no
// UTF-8; a survey with a GNSS fix is left to Qt as well, for its numbers' text.
bool appendTeamJson(std::string& out, const ds::TeamSurvey& t) {
    const auto& s = t.summary;
    // These two cases need the keys gnss and uploadFailure, which the fixed tables below don't
    // have. Returning before anything is appended lets the caller build the line with Qt.
    if (s.gnss || !s.uploadFailure.empty())
        return false;
    const std::pair<const char*, const std::string*> before[] = {{"customer", &s.customer},
                                                                 {"depthRange", &s.depthRange}};
    // The null pointer marks "number", whose value is an integer in `t` and no text. The tables
    // are split around "id", the other integer, which sorts between depthRange and laptop; a new
    // key must go in at its sorted place.
    const std::pair<const char*, const std::string*> after[] = {{"laptop", &t.laptop},
                                                                {"latitude", &s.latitude},
                                                                {"longitude", &s.longitude},
                                                                {"number", nullptr},
                                                                {"place", &s.place},
                                                                {"recipient", &s.recipient},
                                                                {"sensorRange", &s.sensorRange},
                                                                {"surveyor", &s.surveyor},
                                                                {"time", &s.time},
                                                                {"uploaded", &s.uploaded},
                                                                {"uuid", &s.uuid}};
    // Marks where this line begins, so that a failure can cut off exactly what was added and keep
    // what `out` held before.
    const std::size_t start = out.size();
    // The first key is preceded by the opening brace and each later one by a comma, so the object
    // needs no special case for its first member.
    char separator = '{';
    const auto key = [&](const char* name) {
        out += separator;
        separator = ',';
        out += '"';
        out += name;
        out += "\":";
    };
    bool ok = true;
    for (const auto& [name, text] : before) {
        key(name);
        // After the first text that is not UTF-8 no further text is appended. The loops still run
        // to their end, but the half-written line is dropped below.
        ok = ok && appendJsonString(out, *text);
    }
    key("id");
    out += std::to_string(s.id);
    for (const auto& [name, text] : after) {
        key(name);
        if (text)
            ok = ok && appendJsonString(out, *text);
        else
            out += std::to_string(t.number);
    }
    out += '}';
    if (!ok)
        out.resize(start);
    return ok;
}

// Streams the team's surveys to standard output as they are read, in large writes: a team
// archive holds many more surveys than one laptop's.
void listTeam(ds::pg::Connection& server, bool asJson) {
    // Collects finished lines for both formats. The header goes in first, so it is written by the
    // last flush even when the team archive holds no survey.
    std::string out;
    const auto flush = [&out] {
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    };
    if (!asJson)
        out = "number\tuuid\tlaptop\tid\ttime\tcustomer\tsurveyor\tplace\tdepthRange\t"
              "sensorRange\trecipient\tuploaded\n";
    ds::forEachTeamSurvey(
        server,
        [&](ds::TeamSurvey& t) {
            if (asJson) {
                std::string line;
                // The quick writer covers the usual survey. When it declines, `line` is as empty
                // as before, and Qt builds the object from the same fields, with the keys in the
                // same order.
                if (!appendTeamJson(line, t))
                    line = QJsonDocument(json(t)).toJson(QJsonDocument::Compact).toStdString();
                out += jsonForTerminal(line);
                out += '\n';
            } else {
                const auto& s = t.summary;
                const std::string& uploaded = t.uploaded;
                out += std::to_string(t.number);
                out += '\t';
                out += s.uuid;
                out += '\t';
                appendTerminalText(out, t.laptop);
                out += '\t';
                out += std::to_string(s.id);
                for (const auto* text : {&s.time, &s.customer, &s.surveyor, &s.place, &s.depthRange,
                                         &s.sensorRange, &s.recipient, &uploaded}) {
                    out += '\t';
                    appendTerminalText(out, *text);
                }
                out += '\n';
            }
            // Writes once 65536 bytes have gathered. The test comes after a whole line, so the
            // buffer can exceed that by part of a line and a survey is not split between two
            // writes.
            if (out.size() >= (std::size_t{1} << 16))
                flush();
        },
        // The table shows no position; the JSON lines hold all of it.
        asJson ? ds::TeamListing::Everything : ds::TeamListing::WithoutPosition);
    flush();
}

// Survey numbers, one a line, as another program hands them over.
std::vector<std::int64_t> surveyNumbersFrom(std::istream& in) {
    // Keeps the order and any repeats of the input and skips empty lines; empty input gives an
    // empty list. A line that is no survey number throws UsageError, and as run evaluates this
    // list before it calls exportSurveyMap, no map has been started by then.
    std::vector<std::int64_t> ids;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            ids.push_back(surveyNumber(line));
    return ids;
}

// The local number of `ref`: as given, found by UUID, or fetched from the team archive.
std::int64_t localSurvey(ds::SurveyArchive& archive, const SurveyRef& ref,
                         const ds::Settings& settings) {
    // A plain local number is returned without a look whether that survey exists; that shows when
    // the caller uses it. A UUID is first sought in the local archive, so a survey already on this
    // laptop needs no connection to the server. "--team 7" connects each time, because a team
    // number says nothing about the local one.
    if (!ref.team && ref.uuid.empty())
        return ref.number;
    if (!ref.uuid.empty())
        if (const auto local = archive.findUuid(ref.uuid))
            return *local;
    ds::pg::Connection server(ds::teamConnectionSettings(settings));
    return ds::fetchTeamSurvey(server, archive, {ref.uuid, ref.number});
}

// Reads the arguments completely before it touches settings, secrets, the archive or the server,
// so a mistyped command changes nothing. After that the order of the branches matters: commands
// that need no local archive, or open it in their own way, return before it is opened. The result
// is the exit status 0 or 1, and other failures leave as exceptions for main to report.
int run(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"no command given"};
    const std::string& command = args[0];
    const auto count = args.size();
    // `n` counts the command word too, so the message gives n - 1: `rebuild x` has a count of 2
    // against expect(1) and is answered with "rebuild takes 0 arguments".
    auto expect = [&](std::size_t n) {
        if (count != n)
            throw UsageError{command + (count < n ? " needs " : " takes ") + std::to_string(n - 1) +
                             " argument" + (n == 2 ? "" : "s")};
    };
    bool asJson = false;
    bool team = false;
    SurveyRef ref;
    std::string to;
    std::string exportFolder;
    std::string adminConnection;
    std::optional<std::chrono::seconds> within;
    ds::SurveyMapFilter mapFilter;
    bool replaceMap = false;
    bool mapIdsFromStdin = false;
    if (command == "list") {
        for (std::size_t i = 1; i < count; ++i) {
            if (args[i] == "--json" && !asJson)
                asJson = true;
            else if (args[i] == "--team" && !team)
                team = true;
            else
                throw UsageError{"list takes only --team and --json"};
        }
    } else if (command == "rebuild") {
        expect(1);
    } else if (command == "sync") {
        // The seconds must fill the whole argument: "30" is taken, while "30s", "0" and a number
        // too large for an int are refused. Without the option `within` stays empty, which
        // syncTeamArchive receives as no limit given.
        if (count == 3 && args[1] == "--within") {
            int seconds = 0;
            const auto& text = args[2];
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                seconds < 1)
                throw UsageError{"--within needs a whole number of seconds from 1 up"};
            within = std::chrono::seconds(seconds);
        } else if (count != 1) {
            throw UsageError{"sync takes only --within SECONDS"};
        }
    } else if (command == "server-init") {
        if (count > 2)
            throw UsageError{"server-init takes at most a connection string"};
        if (count == 2)
            adminConnection = args[1];
    } else if (command == "show" || command == "delete") {
        if (surveyRef(args, 1, ref) != count)
            throw UsageError{command + " takes one survey"};
    } else if (command == "export") {
        const auto next = surveyRef(args, 1, ref);
        // This check has to come before args[next] is read, since with no folder given `next`
        // equals the count and lies past the end.
        if (next + 1 != count)
            throw UsageError{"export needs a survey and a folder to export into"};
        exportFolder = args[next];
        if (exportFolder.empty())
            throw UsageError{"export needs a folder to export into"};
    } else if (command == "send") {
        const auto next = surveyRef(args, 1, ref);
        // Either nothing follows the survey or exactly "--to" and a value. For send 7 --to ADDR,
        // `next` is 2 and the count 4. `to` stays empty when the option is absent, which is why an
        // empty address typed by the user is refused.
        if (next != count && !(next + 2 == count && args[next] == "--to"))
            throw UsageError{"send takes a survey and optionally --to ADDRESS"};
        if (next + 2 == count) {
            to = args[next + 1];
            if (to.empty())
                throw UsageError{"--to needs an address"};
        }
    } else if (command == "export-map") {
        // An argument that begins with "--" is refused as a file name, so a forgotten FILE is
        // reported instead of an option being taken for it.
        if (count < 2 || args[1].empty() || args[1].rfind("--", 0) == 0)
            throw UsageError{"export-map needs a file to write"};
        for (std::size_t i = 2; i < count; ++i) {
            if (args[i] == "--force") {
                replaceMap = true;
            } else if (args[i] == "--ids-from-stdin") {
                mapIdsFromStdin = true;
            } else if (args[i] == "--since" || args[i] == "--customer") {
                if (i + 1 >= count)
                    throw UsageError{args[i] + " needs a value"};
                if (args[i] == "--since") {
                    if (!ds::isMapDate(args[i + 1]))
                        throw UsageError{"--since needs a date YYYY-MM-DD"};
                    mapFilter.since = args[i + 1];
                } else {
                    mapFilter.customer = args[i + 1];
                }
                // Steps over the value just read, which would otherwise be examined as an option
                // itself. When --since or --customer is given twice, the later value replaces the
                // earlier.
                ++i;
            } else {
                throw UsageError{"export-map takes --since DATE, --customer TEXT, "
                                 "--ids-from-stdin and --force"};
            }
        }
        // Tested after the loop so that the order of the options makes no difference: numbers from
        // standard input name the surveys exactly, and a filter would compete with them.
        if (mapIdsFromStdin && (mapFilter.since || mapFilter.customer))
            throw UsageError{"export-map takes --ids-from-stdin without --since or --customer"};
        if (!ds::pointLayerFormat(args[1]))
            throw UsageError{"export-map writes a .gpkg, .geojson or .kml file"};
    } else {
        throw UsageError{"unknown command " + command};
    }

    // The environment is read into `env` before the secrets are withdrawn from it, because
    // loadSettings and both loadSecrets calls below work from `env`. Swapping these two lines
    // would lose secrets given as environment variables.
    const auto env = ds::processEnvironment();
    ds::withdrawSecretsFromEnvironment();
    auto [settings, problems] = ds::loadSettings(env);
    // A refused value is lost alone: the command goes on and fails only if it needs that one.
    ds::reportSettingsProblems(problems, "depthsurvey-archive", std::cerr, nullptr);
    ds::KeychainSecretStore secrets;
    // True when the command may have to reach the team archive. Only teamPassword is then loaded,
    // and a plain local command loads no secret here. server-init with a connection of its own is
    // left out, as it does not use the configured one.
    const bool needsTeam = team || ref.team || !ref.uuid.empty() || command == "sync" ||
                           (command == "server-init" && adminConnection.empty());
    if (needsTeam)
        ds::loadSecrets(ds::secretSettings(settings), secrets, env,
                        [](const std::string& name) { return name == "teamPassword"; });
    const std::filesystem::path folder = settings.archiveDir;
    if (command == "rebuild") {
        rebuild(folder);
        return 0;
    }
    if (command == "server-init") {
        // A connection given on the command line replaces teamArchive in a copy of the settings,
        // so the loaded settings stay as they are. The mark of a refused teamArchive is erased
        // with it, since it concerned the value that was just replaced.
        auto connection = ds::teamConnectionSettings(adminConnection.empty() ? settings : [&] {
            ds::Settings admin = settings;
            admin.teamArchive = adminConnection;
            admin.refused.erase("teamArchive");
            return admin;
        }());
        ds::pg::Connection server(connection);
        const auto done = ds::initTeamServer(server);
        // Equal versions mean there was nothing to bring up to date. A found version of 0 is
        // reported as a newly made archive, any other as an update from that version.
        if (done.foundVersion == done.version)
            std::cout << "The team archive is up to date (schema version " << done.version << ")";
        else if (done.foundVersion == 0)
            std::cout << "Team archive made (schema version " << done.version << ")";
        else
            std::cout << "Team archive brought from schema version " << done.foundVersion << " to "
                      << done.version;
        std::cout << (done.postgis ? ", with PostGIS positions\n" : ", without PostGIS\n");
        return 0;
    }
    if (command == "list" && team) {
        ds::pg::Connection server(ds::teamConnectionSettings(settings));
        listTeam(server, asJson);
        return 0;
    }
    // Deleting from the team archive is settled here, before the local archive is opened, so it
    // neither needs one on this laptop nor creates one.
    if (command == "delete" && ref.team) {
        ds::pg::Connection server(ds::teamConnectionSettings(settings));
        ds::deleteTeamSurvey(server, {ref.uuid, ref.number});
        std::cout << "Survey " << (ref.uuid.empty() ? std::to_string(ref.number) : ref.uuid)
                  << " deleted from the team archive\n";
        return 0;
    }
    if (command == "sync") {
        ds::teamConnectionSettings(settings); // says so when there is no team archive
        // The counts go to standard output in any case. When waitingLine has something to say, it
        // goes to standard error and the status is 1, so a script can tell an incomplete sync from
        // a finished one.
        const auto outcome = ds::syncTeamArchive(settings, within);
        std::cout << outcome.uploaded << (outcome.uploaded == 1 ? " survey" : " surveys")
                  << " uploaded, " << outcome.stillWaiting << " waiting\n";
        if (const auto line = ds::waitingLine(outcome); !line.empty()) {
            std::cerr << "depthsurvey-archive: " << line << '\n';
            return 1;
        }
        return 0;
    }
    // Only a scan makes an archive, or a team survey fetched into one: every other command
    // works on the one that is there.
    std::optional<ds::SurveyArchive> opened;
    const bool fetching = ref.team || !ref.uuid.empty();
    try {
        // The optional lets the archive be constructed inside the try block, where NoArchive can
        // be caught, and still live until the end of run.
        opened.emplace(folder, fetching ? ds::ArchiveOpening::CreateWhenMissing
                                        : ds::ArchiveOpening::ExistingOnly);
    } catch (const ds::NoArchive&) {
        if (command != "list")
            throw;
        // Looking needs no archive: none yet is simply an empty list.
        list({}, asJson);
        return 0;
    }
    ds::SurveyArchive& archive = *opened;
    if (command == "list") {
        list(archive.list(), asJson);
        return 0;
    }
    if (command == "delete") {
        archive.cleanUp();
        // A UUID that is not in the local archive becomes 0, which no survey has, and is reported
        // by name below. Unlike show, export and send, delete does not call localSurvey: that
        // would fetch a team survey only to remove it again.
        const std::int64_t id =
            ref.uuid.empty() ? ref.number : archive.findUuid(ref.uuid).value_or(0);
        if (id == 0)
            throw ds::ArchiveError("No survey " + ref.uuid + " in the archive " + folder.string());
        archive.remove(id);
        if (ds::teamArchiveOn(settings))
            std::cout << "Survey " << id
                      << " deleted from this laptop; the team archive keeps its copy\n";
        return 0;
    }
    if (command == "export-map") {
        // The surveys come either from standard input, in the order given there, or from the
        // archive's list narrowed by the filter. Without --since and --customer the filter is
        // passed on with neither of them set.
        const auto written =
            ds::exportSurveyMap(archive,
                                mapIdsFromStdin ? surveyNumbersFrom(std::cin)
                                                : ds::surveysForMap(archive.list(), mapFilter),
                                args[1], replaceMap);
        // Notes about surveys left out go to standard error and don't change the exit status,
        // which is 0 once the map is written.
        for (const auto& note : written.leftOut)
            std::cerr << "depthsurvey-archive: " << terminalText(note) << '\n';
        std::cout << written.points << (written.points == 1 ? " survey" : " surveys")
                  << " written to " << terminalText(args[1]) << '\n';
        return 0;
    }
    // Only show, export and send get this far. For a survey named by UUID or team number this may
    // connect to the server and store the survey locally, so that the three commands work on a
    // local number in every case.
    const std::int64_t id = localSurvey(archive, ref, settings);
    if (command == "show")
        show(archive, id);
    else if (command == "export")
        archive.exportFiles(id, exportFolder);
    else if (command == "send") {
        // Sending loads the secrets without the name filter used above, as mailing needs more than
        // the team password. It waits until the survey has been found, so a wrong UUID fails
        // before that.
        ds::loadSecrets(ds::secretSettings(settings), secrets, env);
        ds::resendArchivedReport(archive, id, to, settings);
    }
    return 0;
}

} // namespace

// Turns each kind of failure into a message on standard error and an exit status.
int main(int argc, char** argv) {
    const char* const program = "depthsurvey-archive";
    // Must outlive the try block: the UsageError handler asks it for the original stream buffer in
    // order to print without the program name.
    ds::NameEveryLine named(std::cerr, program);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Each argument is looked at, not just the first, so --help after a command shows the help and
    // that command is not run. This happens before Qt is set up and before run reads settings.
    for (const auto& arg : args) {
        if (ds::answersHelpOrVersion(arg, kUsage, program))
            return 0;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("depthsurvey"));
    try {
        return run(args);
    } catch (const UsageError& usage) {
        // Its own two lines: the pointer to --help names no program.
        std::ostream plainErr(named.original());
        return ds::usageError(plainErr, program, usage.message);
    } catch (const ds::ArchiveError& failure) {
        // ArchiveError and pg::Failure get the program name put in front here, whereas the text of
        // a CommandFailure is printed as it comes. The handler for std::exception has to stay
        // last, because handlers are tried in order and it would take any exception derived from
        // it.
        std::cerr << "depthsurvey-archive: " << failure.what() << '\n';
        return 1;
    } catch (const ds::pg::Failure& failure) {
        std::cerr << "depthsurvey-archive: " << ds::teamFailureLine(failure) << '\n';
        return 1;
    } catch (const ds::CommandFailure& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    } catch (const std::exception& unexpected) {
        std::cerr << "depthsurvey-archive: " << unexpected.what() << '\n';
        return 1;
    }
}
