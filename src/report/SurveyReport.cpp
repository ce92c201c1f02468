/*
 * Turns one survey record, its settings and four PNG figures into profile.pdf in the target
 * folder. writeReport drives the sequence: it demands both settings, reads the clock once, has
 * layOutReport fill the pages, sets the document info, writes the file and last asks the PDF which
 * characters no font had. The PDF object carries the state between these steps, and a font set on
 * it stays in force until the next setFont. The timestamp and message functions depend on their
 * arguments alone.
 */
#include "report/SurveyReport.h"

#include "core/CommandFailure.h"
#include "core/NumberText.h"
#include "core/WorkingFiles.h"
#include "platform/pdf/Utf8Text.h"
#include "report/ReportDocument.h"
#include "report/ReportInfo.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace ds {
namespace {

constexpr double kLine = 10.0;

// Adjacent literals without a comma between them join into one entry, so these are five printed
// lines. Dropping a comma between entries would merge two of them and leave a null pointer at the
// end, which textLine cannot turn into a string.
constexpr std::array<const char*, 5> kDisclaimer = {
    "Reports are generated based on the unit's inbuilt sensors which survey the geological "
    "structure,",
    "geography of the area and the required tolerance. Then the equipment does the necessary "
    "calculation",
    "to arrive at result. Depending on the rock permiability factor,the quality,quantity and "
    "quantum of ",
    "water is projected. This projection is true to (90 to 97 %), except where some "
    "Morphological Structure",
    " may be in varied condition or any human errors encountered during survey."};

void textLine(PDF& pdf, double indent, const std::string& text) {
    pdf.indent(indent);
    pdf.cell(0, kLine, text, true);
}

void blankLine(PDF& pdf) {
    pdf.cell(0, kLine, "", true);
}

} // namespace

std::string reportNotWritten(const StagingFailure& failure) {
    return "Report not written: cannot write " + failure.name() + ": " + failure.what();
}

std::string reportTimestamp(const LocalDateTime& t) {
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* month = t.month >= 1 && t.month <= 12 ? months[t.month - 1] : "???";
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%s-%04d (%02d:%02d:%02d.%06d)", t.day, month, t.year,
                  t.hour, t.minute, t.second, t.microsecond);
    return text;
}

void layOutReport(PDF& pdf, const SurveyRecord& r, const ReportSettings& settings,
                  const std::string& timestamp, std::vector<std::string> figurePngs) {
    // Checked before the first page is added, so a wrong count leaves the PDF untouched.
    if (figurePngs.size() != 4)
        throw std::invalid_argument("the report takes four figures");
    // Each figure goes in under its file's name, full width, as many millimetres high as given.
    const auto figure = [&pdf, &figurePngs](int n, double height) {
        // The bytes are moved out, so each figure number can be drawn only once. Numbers count
        // from 1 and the vector from 0: figure(4, 110) takes figurePngs[3].
        pdf.image(figureFileName(n).string(), std::move(figurePngs.at(n - 1)), 200, height);
    };
    const std::string title = "Survey Report for  " + r.SurveyorName + " (" + r.placeName + ")";
    pdf.aliasNbPages("{nb}");
    pdf.addPage();

    pdf.setFont(FontFamily::Times, FontStyle::Regular, 20);
    textLine(pdf, 40, title);
    pdf.setFont(FontFamily::Times, FontStyle::Regular, 15);
    textLine(pdf, 60, timestamp);
    figure(4, 110);
    blankLine(pdf);
    figure(1, 100);
    blankLine(pdf);
    figure(2, 110);
    // The coordinates go in as the record's own text, not reformatted: "12.5" and "77.6" give
    // "/maps/@12.5,77.6,20z" after the map base.
    textLine(pdf, 20, settings.mapBase.value + "/maps/@" + r.lat_str + "," + r.lon_str + ",20z");
    figure(3, 110);

    pdf.setFont(FontFamily::Times, FontStyle::Regular, 20);
    textLine(pdf, 30, title);

    pdf.setFont(FontFamily::Times, FontStyle::Bold, 12);
    const std::array<std::string, 14> details = {
        "Customer Name: " + r.SurveyorName,
        "Surveyor Name: " + r.CustomerName,
        "Latitude: " + r.lat_str,
        "Longitude: " + r.lon_str,
        "Surface Type: " + r.surface,
        "Source 1 : " + numberText(r.source1) + " (m)",
        "Source 2 : " + numberText(r.source2) + " (m)",
        "Source 3 : " + numberText(r.source3) + " (m)",
        "Total BHD : " + numberText(r.TotalBHD) + " (m)",
        "Rock Strength Analysis: " + numberText(r.RockStrength) + " %",
        "Water Quantum: " + numberText(r.WaterQuantum) + " LPH",
        "Water Quality: " + numberText(r.WaterQuality) + " %",
        "Salinity: " + numberText(r.Salinity) + " %",
        "Permiability Factor: " + numberText(r.Permiability) + " %",
    };
    for (const auto& line : details)
        textLine(pdf, 10, line);
    for (const char* line : kDisclaimer)
        textLine(pdf, 10, line);
    // The maker's address is a link where it is printed; the map reference stays plain text.
    const std::string makerLine = "For more information refer to: ";
    pdf.indent(40);
    // The link starts at byte makerLine.size(), 31 here, so only the site text after the lead-in
    // is clickable. When makerSiteLink yields no link, the same text is printed plain.
    if (const auto link = makerSiteLink(settings.makerSite.value))
        pdf.linkedCell(0, kLine, makerLine + settings.makerSite.value, makerLine.size(), *link,
                       true);
    else
        pdf.cell(0, kLine, makerLine + settings.makerSite.value, true);
}

// The set hands the characters over once each and in ascending order, so equal input gives an
// equal note. One entry ends in "it is", several in "each is".
std::string missingCharactersNote(const std::set<char32_t>& missing) {
    if (missing.empty())
        return {};
    std::string note = "profile.pdf: no installed font has ";
    bool first = true;
    for (const char32_t c : missing) {
        char code[16];
        // %04X pads short codes and lets long ones grow: 0xE9 gives U+00E9, 0x1F600 gives U+1F600.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        note += (first ? "" : ", ") + std::string(code) + " (";
        appendUtf8(note, c);
        note += ")";
        first = false;
    }
    return note + (missing.size() == 1 ? "; it is" : "; each is") +
           " printed as a replacement glyph";
}

void writeReport(const SurveyRecord& record, const ReportSettings& settings, Clock& clock,
                 std::ostream& diagnostics, std::vector<std::string> figurePngs,
                 const std::filesystem::path& folder) {
    try {
        // Both are needed before anything is laid out or written.
        settings.mapBase.get();
        settings.makerSite.get();
        // One reading serves both the printed timestamp and the document info, so the two cannot
        // disagree.
        const LocalDateTime now = clock.now();
        const std::string timestamp = reportTimestamp(now);
        diagnostics << "Current Timestamp : "
                    << " " << timestamp << "\n";
        PDF pdf;
        layOutReport(pdf, record, settings, timestamp, std::move(figurePngs));
        pdf.setInfo(reportInfo(record, now));
        pdf.output(folder / kReportFile);
        // Asked after output, once all text has been placed. Missing characters are a warning
        // only; the report is already written.
        if (const std::string note = missingCharactersNote(pdf.missingCharacters()); !note.empty())
            std::cerr << note << "\n";
    } catch (const CommandFailure& failure) {
        // The failure's kind is kept for callers that tell kinds apart. Other exceptions, such as
        // layOutReport's invalid_argument, pass through without the prefix.
        throw CommandFailure("Report not written: " + std::string(failure.what()), failure.kind());
    }
}

} // namespace ds
