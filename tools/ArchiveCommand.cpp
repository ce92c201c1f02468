// depthsurvey-archive: finds, shows, exports, re-sends and deletes the surveys that Profile Scan
// archived, from the command line.
#include "app/ArchivedReport.h"
#include "app/SettingsProblems.h"
#include "app/SurveyMap.h"
#include "archive/ArchiveError.h"
#include "archive/SurveyArchive.h"
#include "archive/SurveyMetadata.h"
#include "core/CommandFailure.h"
#include "core/NumberText.h"
#include "core/Settings.h"
#include "platform/map/PointLayerFile.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kUsage = R"(Usage: depthsurvey-archive COMMAND [ARGUMENTS]

Every Profile Scan that wrote its report is kept in the survey archive: the form as typed, the
values the report printed, the unit's answer, the seed when one was given, and byte-identical
copies of result.csv, Figure_1.png..Figure_4.png and profile.pdf. The archive is the folder of
the setting archiveDir (DEPTHSURVEY_ARCHIVE_DIR; default $XDG_DATA_HOME/depthsurvey, that is
~/.local/share/depthsurvey).

  list [--json]        every survey, newest first: number, time, customer, surveyor, place,
                       Depth Range, Sensor Range and recipient, separated by tabs; --json
                       prints one JSON object per line instead
  show ID              everything kept about survey ID, and the folder of its files
  export ID DIR        copies the six files of survey ID into DIR (made when missing), byte for
                       byte; files already in DIR are never replaced
  send ID [--to ADDR]  mails the survey's profile.pdf as Send Report does, to the survey's
                       recipient or to ADDR
  delete ID            removes survey ID and its files
  export-map FILE [--since DATE] [--customer TEXT] [--force]
                       writes the surveys as a map layer of WGS 84 points, one per survey with
                       its number, time, names, place, ranges, Total BHD, report figures, GNSS
                       error and report path: FILE.gpkg (GeoPackage), FILE.geojson or FILE.kml
                       (Google Earth); --since keeps surveys made on DATE (YYYY-MM-DD) or later,
                       --customer those whose customer holds TEXT (any case); an existing FILE
                       is replaced only with --force
  rebuild              makes the database again from the survey folders after it was lost or
                       damaged (move a damaged surveys.sqlite aside first): takes in every
                       folder surveys/N that holds the six files and the survey.json archiving
                       wrote there, and names each folder it leaves as it is
  --help               show this text

Settings come from the settings file and DEPTHSURVEY_* environment variables (see
docs/settings.md). A failure message goes to standard error. Exit status: 0 success, 1 the
command failed, 2 bad usage.
)";

struct UsageError {
    std::string message;
};

std::int64_t surveyNumber(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 1)
        throw UsageError{"a survey number is a whole number from 1 up, not \"" + text + "\""};
    return id;
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or 0.
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, point = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, point = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return 0;
    return length;
}

// A text as the terminal is to show it: on one line, since a name holding a tab or a line
// break must not split a survey's line (they become spaces), and with every other control
// character written out visibly, so that an entry can neither move the cursor nor colour,
// retitle or reprogram the terminal: C0 and DEL as \x1b, C1 as \u009b, a byte that is no
// UTF-8 as \xff, and the backslash itself as \\.
std::string terminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    char escape[8];
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t length = utf8Sequence(text, point);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[0]));
            shown += escape;
            text.remove_prefix(1);
            continue;
        }
        if (point == '\t' || point == '\n' || point == '\r')
            shown += ' ';
        else if (point == '\\')
            shown += "\\\\";
        else if (point < 0x20 || point == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
            shown += escape;
        } else if (point >= 0x80 && point <= 0x9f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
            shown += escape;
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

// Qt's JSON writer escapes C0 controls but leaves DEL and C1 controls as they are; in a JSON
// text they can only stand inside a string, where \u007f and \u009b mean the same.
std::string jsonForTerminal(const std::string& json) {
    std::string shown;
    shown.reserve(json.size());
    char escape[8];
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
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
    if (s.gnss)
        o[QStringLiteral("gnss")] = ds::gnssJson(*s.gnss);
    return o;
}

void list(const std::vector<ds::SurveySummary>& surveys, bool asJson) {
    if (!asJson)
        std::cout << "id\ttime\tcustomer\tsurveyor\tplace\tdepthRange\tsensorRange\trecipient\n";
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
        std::cout << '\n';
    }
}

void show(const ds::SurveyArchive& archive, std::int64_t id) {
    const auto s = archive.get(id);
    const auto& e = s.entries;
    const std::pair<const char*, std::string> lines[] = {
        {"Survey", std::to_string(s.id)},
        {"Time", s.time},
        {"Customer Name entry", e.name_field},
        {"Surveyor Name entry", e.course_field},
        {"Depth Range entry", e.sem_field},
        {"Sensor Range entry", e.maX_field},
        {"Latitude entry", e.form_no_field},
        {"Longitude entry", e.contact_no_field},
        {"Email id entry", e.email_id_field},
        {"Location Name entry", e.address_field},
        {"Customer", s.customer},
        {"Surveyor", s.surveyor},
        {"Place", s.place},
        {"Latitude", s.latitude},
        {"Longitude", s.longitude},
        {"Source 1", s.source1},
        {"Source 2", s.source2},
        {"Source 3", s.source3},
        {"Total BHD", s.totalBHD},
        {"Rock Strength", std::to_string(s.rockStrength)},
        {"Water Quantum", std::to_string(s.waterQuantum)},
        {"Water Quality", std::to_string(s.waterQuality)},
        {"Salinity", std::to_string(s.salinity)},
        {"Permiability", std::to_string(s.permiability)},
        {"Unit answer", s.unitAnswer},
        {"Seed", s.seed ? std::to_string(*s.seed) : std::string("(none)")},
        {"Recipient", s.recipient},
        {"Files", archive.surveyFolder(id).string()},
    };
    for (const auto& [label, value] : lines)
        std::cout << label << ": " << terminalText(value) << '\n';
    if (s.gnss)
        std::cout << "GNSS fix: " << s.gnss->mode << "-D, " << s.gnss->satellites << " satellites, "
                  << (s.gnss->errorMetres ? "\u00b1" + ds::numberText(*s.gnss->errorMetres) + " m"
                                          : std::string("error unknown"))
                  << ", " << terminalText(s.gnss->fixTime) << '\n';
}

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

int run(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"no command given"};
    const std::string& command = args[0];
    const auto count = args.size();
    auto expect = [&](std::size_t n) {
        if (count != n)
            throw UsageError{command + (count < n ? " needs " : " takes ") + std::to_string(n - 1) +
                             " argument" + (n == 2 ? "" : "s")};
    };
    bool asJson = false;
    std::int64_t id = 0;
    std::string to;
    ds::SurveyMapFilter mapFilter;
    bool replaceMap = false;
    if (command == "list") {
        if (count > 2 || (count == 2 && args[1] != "--json"))
            throw UsageError{"list takes only --json"};
        asJson = count == 2;
    } else if (command == "rebuild") {
        expect(1);
    } else if (command == "show" || command == "delete") {
        expect(2);
        id = surveyNumber(args[1]);
    } else if (command == "export") {
        expect(3);
        id = surveyNumber(args[1]);
        if (args[2].empty())
            throw UsageError{"export needs a folder to export into"};
    } else if (command == "send") {
        if (count != 2 && !(count == 4 && args[2] == "--to"))
            throw UsageError{"send takes a survey number and optionally --to ADDRESS"};
        id = surveyNumber(args[1]);
        if (count == 4) {
            to = args[3];
            if (to.empty())
                throw UsageError{"--to needs an address"};
        }
    } else if (command == "export-map") {
        if (count < 2 || args[1].empty() || args[1].rfind("--", 0) == 0)
            throw UsageError{"export-map needs a file to write"};
        for (std::size_t i = 2; i < count; ++i) {
            if (args[i] == "--force") {
                replaceMap = true;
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
                ++i;
            } else {
                throw UsageError{"export-map takes --since DATE, --customer TEXT and --force"};
            }
        }
        if (!ds::pointLayerFormat(args[1]))
            throw UsageError{"export-map writes a .gpkg, .geojson or .kml file"};
    } else {
        throw UsageError{"unknown command " + command};
    }

    const auto env = ds::processEnvironment();
    ds::withdrawSecretsFromEnvironment();
    auto [settings, problems] = ds::loadSettings(env);
    // A refused value is lost alone: the command goes on and fails only if it needs that one.
    ds::reportSettingsProblems(problems, "depthsurvey-archive", std::cerr, nullptr);
    const std::filesystem::path folder = settings.archiveDir;
    if (command == "rebuild") {
        rebuild(folder);
        return 0;
    }
    // Only a scan makes an archive: every command here works on the one that is there.
    std::optional<ds::SurveyArchive> opened;
    try {
        opened.emplace(folder, ds::ArchiveOpening::ExistingOnly);
    } catch (const ds::NoArchive&) {
        if (command != "list")
            throw;
        // Looking needs no archive: none yet is simply an empty list.
        list({}, asJson);
        return 0;
    }
    ds::SurveyArchive& archive = *opened;
    if (command == "list")
        list(archive.list(), asJson);
    else if (command == "show")
        show(archive, id);
    else if (command == "export")
        archive.exportFiles(id, args[2]);
    else if (command == "export-map") {
        const auto written = ds::exportSurveyMap(
            archive, ds::surveysForMap(archive.list(), mapFilter), args[1], replaceMap);
        for (const auto& note : written.leftOut)
            std::cerr << "depthsurvey-archive: " << terminalText(note) << '\n';
        std::cout << written.points << (written.points == 1 ? " survey" : " surveys")
                  << " written to " << terminalText(args[1]) << '\n';
    } else if (command == "delete") {
        archive.cleanUp();
        archive.remove(id);
    } else if (command == "send") {
        ds::KeychainSecretStore secrets;
        ds::loadSecrets(settings, secrets, env);
        ds::resendArchivedReport(archive, id, to, settings);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("depthsurvey"));
    try {
        return run(args);
    } catch (const UsageError& usage) {
        std::cerr << "depthsurvey-archive: " << usage.message << "\n\n" << kUsage;
        return 2;
    } catch (const ds::ArchiveError& failure) {
        std::cerr << "depthsurvey-archive: " << failure.what() << '\n';
        return 1;
    } catch (const ds::CommandFailure& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    } catch (const std::exception& unexpected) {
        std::cerr << "depthsurvey-archive: " << unexpected.what() << '\n';
        return 1;
    }
}
