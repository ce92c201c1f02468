/*
 * Writes whole reports into a temporary folder and judges the finished profile.pdf from outside,
 * with poppler's command-line tools and qpdf. The fixture's write() hands ds::writeReport a
 * record, settings, a fixed clock and four single-colour figures, and returns what was printed to
 * the console. It has to run before a test looks at the file. Text is checked through textLines,
 * whose millimetre boxes are compared with the expected layout, and figures are found again by
 * their colour in rendered pages. The later tests cover replacing an earlier report and failures,
 * after which the folder must be exactly as it was.
 */
#include "PdfTextLines.h"
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "core/CommandFailure.h"
#include "report/SurveyReport.h"
#include "support/ExpectFailure.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ds::test::kPtPerMm;
using ds::test::TextLine;
using ds::test::textLines;

// Keyed by figure number. The colours must stay far apart, because the rendering test tells the
// figures from one another, and from white paper, by colour alone.
const std::map<int, QColor> kFigureColours = {{1, QColor(200, 30, 30)},
                                              {2, QColor(30, 160, 40)},
                                              {3, QColor(40, 60, 210)},
                                              {4, QColor(230, 200, 20)}};

// Figures 1 to 4, each filled with its colour.
std::vector<std::string> colouredFigures() {
    // A std::map is walked in key order, so figure n ends up at index n - 1. The failure test
    // relies on this: damaging figures[1] has to be reported as Figure_2.png.
    std::vector<std::string> figures;
    for (const auto& [n, colour] : kFigureColours)
        figures.push_back(ds::test::plainFigurePng(colour));
    return figures;
}

// GoogleTest builds a new fixture for each test, so no test sees a report written by another.
class ReportFile : public ::testing::Test {
protected:
    // Returns the console text, not the PDF, which lands in dir as profile.pdf. The clock is
    // fixed, so the time stamp can be compared literally. An exception from writeReport passes
    // through to the caller, which the unwritable-target test needs.
    std::string write(const ds::SurveyRecord& record = ds::test::sampleRecord(),
                      const ds::Settings& settings = ds::test::sampleSettings()) {
        ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
        std::ostringstream console;
        ds::writeReport(record, ds::reportSettings(settings), clock, console, colouredFigures(),
                        dir.path());
        return console.str();
    }

    // Two calls of write() in one test share this folder, so the second one meets the first one's
    // profile.pdf.
    ds::test::TempDir dir;
};

TEST_F(ReportFile, ThreeA4PagesInTheStandardFontsNotEmbedded) {
    EXPECT_EQ(write(), "Current Timestamp :  07-Jun-2021 (09:05:03.000000)\n");
    const fs::path pdf = dir.path() / "profile.pdf";
    // With a page range pdfinfo prints one size line for each page instead of a single one for the
    // document. The range ends at page 3, so a fourth page would not show among the sizes; the
    // page count is therefore checked separately.
    const std::string info =
        ds::test::runTool("pdfinfo", {"-f", "1", "-l", "3", ds::test::pathArgument(pdf)});
    const QString text = QString::fromStdString(info);
    // Multiline mode lets ^ and $ match at each line of the output. If nothing matches, the
    // capture is empty and the comparison fails with the whole output shown.
    EXPECT_EQ(QRegularExpression(R"(^Pages:\s+(\d+)$)", QRegularExpression::MultilineOption)
                  .match(text)
                  .captured(1),
              "3")
        << info;
    // A4 in points: 210 mm * 72 / 25.4 = 595.276 and 297 mm * 72 / 25.4 = 841.89.
    EXPECT_EQ(text.count(QRegularExpression(R"(^Page\s+\d size:\s+595.276 x 841.89 pts \(A4\)$)",
                                            QRegularExpression::MultilineOption)),
              3)
        << info;

    // name type encoding emb sub uni object ID
    const std::string fonts = ds::test::runTool("pdffonts", {ds::test::pathArgument(pdf)});
    // Font name to "emb encoding". "Type 1" is read as two words, and asking for "Type" as the
    // first of them also drops the header row, which has "type" in lower case, and the row of
    // dashes.
    std::map<std::string, std::string> embedded;
    std::istringstream rows(fonts);
    std::string row;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string name, type1, type2, encoding, emb;
        if (fields >> name >> type1 >> type2 >> encoding >> emb && type1 == "Type")
            embedded[name] = emb + " " + encoding;
    }
    // The whole map is compared, so an additional Type 1 font fails the test just as a missing one
    // does.
    EXPECT_EQ(embedded, (std::map<std::string, std::string>{{"Helvetica-Oblique", "no WinAnsi"},
                                                            {"Times-Bold", "no WinAnsi"},
                                                            {"Times-Roman", "no WinAnsi"}}))
        << fonts;
}

TEST_F(ReportFile, EveryTextOnItsPageAndInItsBand) {
    write();
    const auto lines = textLines(dir.path() / "profile.pdf");
    // One line of text and where it belongs. The page is part of the key because the title stands
    // on both page 1 and page 3.
    struct Expected {
        int page;
        std::string text;
        double top;  // band of the cell, 10 mm high
        double left; // text start; negative: centred on the page
    };
    // Texts are given as textLines returns them, with single spaces between words and no leading
    // space. That is why the line with a leading space starts at 21 + 3 / 2.835 = 22.06 mm: its
    // box begins at the first letter.
    std::vector<Expected> expected = {
        {1, "Survey Report for Mr.Vardeli ( Dedaz)", 30, 51},
        {1, "07-Jun-2021 (09:05:03.000000)", 40, 71},
        {2, "https://www.google.com/maps/@12.918249,80.194524,20z", 150, 31},
        {3, "Survey Report for Mr.Vardeli ( Dedaz)", 30, 41},
        {3, "Customer Name: Mr.Vardeli", 40, 21},
        {3, "Surveyor Name: Mr.Ostrand", 50, 21},
        {3, "Latitude: 12.918249", 60, 21},
        {3, "Longitude: 80.194524", 70, 21},
        {3, "Surface Type: Level Ground", 80, 21},
        {3, "Source 1 : 113.99999999999999 (m)", 90, 21},
        {3, "Source 2 : 150.0 (m)", 100, 21},
        {3, "Source 3 : 270.0 (m)", 110, 21},
        {3, "Total BHD : 311.0 (m)", 120, 21},
        {3, "Rock Strength Analysis: 55 %", 130, 21},
        {3, "Water Quantum: 7321 LPH", 140, 21},
        {3, "Water Quality: 61 %", 150, 21},
        {3, "Salinity: 12 %", 160, 21},
        {3, "Permiability Factor: 80 %", 170, 21},
        {3,
         "Reports are generated based on the unit's inbuilt sensors which survey the geological "
         "structure,",
         180, 21},
        {3,
         "geography of the area and the required tolerance. Then the equipment does the necessary "
         "calculation",
         190, 21},
        {3,
         "to arrive at result. Depending on the rock permiability factor,the quality,quantity and "
         "quantum of",
         200, 21},
        {3,
         "water is projected. This projection is true to (90 to 97 %), except where some "
         "Morphological Structure",
         210, 21},
        // after its leading space, 3 pt wide in Times-Bold 12
        {3, "may be in varied condition or any human errors encountered during survey.", 220,
         21 + 3 / kPtPerMm},
        {3, "For more information refer to: www.depthsurvey.example", 230, 51},
    };
    // The footers, "Page 1/3" and so on. The negative left value selects the centring check below.
    for (int page = 1; page <= 3; ++page)
        expected.push_back({page, "Page " + std::to_string(page) + "/3", 282, -1});

    // 24 lines of content and 3 footers make 27. The expected entries all differ, so once the
    // counts agree and each entry is found, there can be no stray text in the document.
    ASSERT_EQ(lines.size(), expected.size());
    for (const auto& want : expected) {
        SCOPED_TRACE(want.text);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
            return l.text == want.text && l.page == want.page;
        });
        // Has to stop the test, since the checks below dereference the iterator.
        ASSERT_NE(found, lines.end());
        // The whole box must lie in the band: a line with top 30 may reach from 30 to 40 mm, so
        // text that slipped into a neighbouring row is caught.
        EXPECT_GE(found->yMin, want.top);
        EXPECT_LE(found->yMax, want.top + 10);
        // A centred text is judged by the middle of its box against 105 mm, half the page width,
        // so the check doesn't depend on how wide the text is.
        if (want.left > 0)
            EXPECT_NEAR(found->xMin, want.left, 0.3);
        else
            EXPECT_NEAR((found->xMin + found->xMax) / 2, 105.0, 0.3);
    }
    // Lines wider than their cell run on past the right margin instead of wrapping.
    const auto wide = std::find_if(lines.begin(), lines.end(), [](const TextLine& l) {
        return l.text.starts_with("geography");
    });
    ASSERT_NE(wide, lines.end());
    // The page is 210 mm wide. A wrapped line would end earlier, and its remainder would also
    // upset the line count above.
    EXPECT_GT(wide->xMax, 200.0);
}

// Each figure is filled with its own colour, so the rendered pages show where every image landed.
TEST_F(ReportFile, FiguresCoverTheirRectanglesToThePageEdge) {
    write();
    const fs::path pdf = dir.path() / "profile.pdf";
    // Each row of the list begins with page, number, type, width and height. The header and the
    // dashes fail to parse as a page number and are skipped; asking for type "image" leaves out
    // other entries such as soft masks.
    const std::string images =
        ds::test::runTool("pdfimages", {"-list", ds::test::pathArgument(pdf)});
    std::istringstream rows(images);
    std::string row;
    std::vector<std::string> perPage; // "page width height"
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        int page = 0, number = 0, width = 0, height = 0;
        std::string type;
        if (fields >> page >> number >> type >> width >> height && type == "image")
            perPage.push_back(std::to_string(page) + " " + std::to_string(width) + "x" +
                              std::to_string(height));
    }
    // Sizes are in stored pixels, so this shows the figures were not resampled. It also shows that
    // page 3 has no image.
    EXPECT_EQ(perPage,
              (std::vector<std::string>{"1 1400x770", "1 1400x770", "2 1400x770", "2 1400x770"}))
        << images;

    // 127 / 25.4 = 5 pixels per millimetre exactly, so a position in millimetres turns into a
    // pixel without rounding trouble. It must change together with the -r argument below.
    constexpr int dpmm = 5; // 127 dpi
    // Writes page-1.png and page-2.png. The number has one digit because the document has fewer
    // than ten pages; a longer report would get padded names, and the loading below would have to
    // follow.
    ds::test::runTool("pdftoppm",
                      {"-png", "-r", "127", "-f", "1", "-l", "2", ds::test::pathArgument(pdf),
                       ds::test::pathArgument(dir.path() / "page")});
    const QColor white(255, 255, 255);
    struct Probe {
        int page;
        double x, y;
        QColor colour;
    };
    // The probes sit close to either side of an edge. White at y = 49 and colour at y = 51 put the
    // top of figure 4 between them; x = 9 and x = 11 do the same for its left side. At x = 209.6
    // the probe is about two pixels from the paper's right edge, so a figure ending at a margin
    // would fail. Together they also fix the order: 4 above 1 on the first page, 2 above 3 on the
    // second.
    const std::vector<Probe> probes = {
        {1, 105, 49, white},
        {1, 11, 51, kFigureColours.at(4)},
        {1, 209.6, 159, kFigureColours.at(4)},
        {1, 9, 100, white},
        {1, 105, 165, white},
        {1, 105, 171, kFigureColours.at(1)},
        {1, 209.6, 269, kFigureColours.at(1)},
        {1, 105, 271, white},
        {2, 105, 35, white},
        {2, 105, 41, kFigureColours.at(2)},
        {2, 209.6, 149, kFigureColours.at(2)},
        {2, 105, 161, kFigureColours.at(3)},
        {2, 209.6, 269, kFigureColours.at(3)},
        {2, 105, 271, white},
    };
    std::map<int, QImage> pages;
    for (int page = 1; page <= 2; ++page) {
        pages[page].load(
            ds::test::pathArgument(dir.path() / ("page-" + std::to_string(page) + ".png")));
        // An image that failed to load has width 0, so this also guards the pixel reads below.
        ASSERT_EQ(pages[page].width(), 210 * dpmm);
    }
    for (const auto& probe : probes) {
        const QColor seen = pages[probe.page].pixelColor(static_cast<int>(probe.x * dpmm),
                                                         static_cast<int>(probe.y * dpmm));
        // The differences of the three channels are added up. A sum of 12 allows for slight shifts
        // in rendering, while the two most similar figure colours, 1 and 4, differ by 30 + 170 +
        // 10 = 210.
        EXPECT_LE(std::abs(seen.red() - probe.colour.red()) +
                      std::abs(seen.green() - probe.colour.green()) +
                      std::abs(seen.blue() - probe.colour.blue()),
                  12)
            << "page " << probe.page << " at " << probe.x << "," << probe.y << " mm is "
            << seen.name().toStdString() << ", expected " << probe.colour.name().toStdString();
    }
}

TEST_F(ReportFile, CharactersNoFontHasAreMarkedAndTheFileStaysSound) {
    ds::SurveyRecord record = ds::test::sampleRecord();
    // Polish and an emoji (DejaVu has it) print as typed; two private-use characters, which no
    // face the tests see has, are drawn as replacement glyphs, named on stderr and still
    // extracted as typed; a NUL becomes "?" and each byte of malformed UTF-8 a replacement
    // character; a backslash and parentheses stay intact.
    record.SurveyorName = "Zo\xC3\xAB \xC5\x81ukasz \xEE\xA3\x87\xEE\xA3\x88 (\\)";
    // The emoji is U+1F600, beyond the 16-bit range, so it covers characters that need a surrogate
    // pair in UTF-16.
    record.placeName = "K\xC3\xB6ln \xF0\x9F\x98\x80";
    // The explicit length of 5 keeps the NUL and the letter after it; built from the bare literal,
    // the string would end at "Nul".
    record.CustomerName = std::string("Nul\0l", 5);
    // 0xFC can't occur in UTF-8, and the final 0xC3 announces a second byte that never comes. Each
    // is malformed by itself, hence the two replacement characters expected below.
    record.surface = "Gr\xFCn\xC3";
    std::ostringstream warnings;
    // The warning goes to std::cerr, not to the console stream that write() returns, so the global
    // buffer is swapped for the call. The old one must be back before warnings is destroyed.
    std::streambuf* const before = std::cerr.rdbuf(warnings.rdbuf());
    write(record);
    std::cerr.rdbuf(before);
    // The exact comparison also fixes that each character is named once, although the title
    // containing them is printed twice.
    EXPECT_EQ(warnings.str(), "profile.pdf: no installed font has U+E8C7 (\xEE\xA3\x87), U+E8C8 "
                              "(\xEE\xA3\x88); each is printed as a replacement glyph\n");
    const auto lines = textLines(dir.path() / "profile.pdf");
    // pdftotext's word spacing is a guess; the characters themselves are what matters here.
    std::vector<std::string> texts;
    // Spaces are removed here and left out of the expected strings, so a gap guessed where the
    // font changes can't fail the test.
    for (const auto& line : lines) {
        std::string packed = line.text;
        std::erase(packed, ' ');
        texts.push_back(packed);
    }
    const std::string title = "SurveyReportforZo\xC3\xAB\xC5\x81ukasz\xEE\xA3\x87\xEE\xA3\x88"
                              "(\\)(K\xC3\xB6ln\xF0\x9F\x98\x80)";
    // Once on page 1 and once on page 3.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), title), 2) << texts.front();
    // CustomerName is the value printed on this line, whereas SurveyorName goes into the title.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SurveyorName:Nul?l"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SurfaceType:Gr\xEF\xBF\xBDn\xEF\xBF\xBD"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Page3/3"), 1);
    // Extracting text does not prove the file structure sound; qpdf goes through the
    // cross-references and streams as well.
    ds::test::runTool("qpdf", {"--check", ds::test::pathArgument(dir.path() / "profile.pdf")});
}

TEST_F(ReportFile, ReplacesAnEarlierReportWhole) {
    // Far larger than a real report. If the new one were written over the start of the old file
    // without cutting it off, the size would stay at 5,000,000 bytes and miss the limit below.
    ds::test::writeFile(dir.path() / "profile.pdf", std::string(5'000'000, 'x'));
    write();
    ds::SurveyRecord second = ds::test::sampleRecord();
    second.SurveyorName = "Second";
    write(second);
    const std::string bytes = ds::test::readFile(dir.path() / "profile.pdf");
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    EXPECT_LT(bytes.size(), 1'000'000u);
    const auto lines = textLines(dir.path() / "profile.pdf");
    // textLines keeps the order in which lines first appear, so the front is the title on page 1.
    EXPECT_EQ(lines.front().text, "Survey Report for Second ( Dedaz)");
    // The listing names the report and nothing else, so no working file survives either write.
    EXPECT_EQ(ds::test::folderListing(dir.path()), "profile.pdf;");
}

TEST_F(ReportFile, FailureNamesTheCauseAndLeavesTheEarlierReport) {
    // arrange spoils one input. It gets fresh figures and settings in each round, so the damage
    // doesn't carry over to the next case.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&, ds::Settings&)> arrange;
        std::string message;
    };
    const std::string earlier = "%PDF-1.3 earlier report";
    const std::vector<Case> cases = {
        {"figure that is no PNG",
         [](std::vector<std::string>& figures, ds::Settings&) { figures[1] = "GIF89a"; },
         "Report not written: Figure_2.png is not a readable PNG image"},
        {"truncated PNG",
         [](std::vector<std::string>& figures, ds::Settings&) {
             // Half a PNG still has a correct signature and header, so looking at the first bytes
             // is not enough to reject it.
             figures[3].resize(figures[3].size() / 2);
         },
         "Report not written: Figure_4.png is not a readable PNG image"},
        {"map base unset", [](std::vector<std::string>&, ds::Settings& s) { s.mapBase.clear(); },
         "Report not written: Setting mapBase is not set (Ctrl+, in the window, or "
         "DEPTHSURVEY_MAP_BASE)"},
        {"maker site unset",
         [](std::vector<std::string>&, ds::Settings& s) { s.makerSite.clear(); },
         "Report not written: Setting makerSite is not set (Ctrl+, in the window, or "
         "DEPTHSURVEY_MAKER_SITE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, holding an earlier report that the failed write must not touch.
        ds::test::TempDir caseDir;
        ds::test::writeFile(caseDir.path() / "profile.pdf", earlier);
        std::vector<std::string> figures = colouredFigures();
        ds::Settings settings = ds::test::sampleSettings();
        c.arrange(figures, settings);
        const std::string before = ds::test::folderListing(caseDir.path());
        ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
        std::ostringstream console;
        ds::test::expectFailure(
            [&] {
                // reportSettings is called inside the lambda, so an exception it throws over an
                // unset value counts as the expected failure too.
                ds::writeReport(ds::test::sampleRecord(), ds::reportSettings(settings), clock,
                                console, figures, caseDir.path());
            },
            c.message);
        EXPECT_EQ(ds::test::readFile(caseDir.path() / "profile.pdf"), earlier);
        EXPECT_EQ(ds::test::folderListing(caseDir.path()), before)
            << "no temporary file is left behind";
    }
}

TEST_F(ReportFile, UnwritableTargetIsAClearFailure) {
    // A directory under the report's name can't be replaced by a file, even by a user whom
    // permission bits would not stop.
    fs::create_directory(dir.path() / "profile.pdf");
    const std::string before = ds::test::folderListing(dir.path());
    // Only the start is compared; the rest of the message is left open because the reason differs
    // between systems.
    ds::test::expectFailure(
        [&] { write(); }, ::testing::StartsWith("Report not written: cannot write profile.pdf: "));
    EXPECT_TRUE(fs::is_directory(dir.path() / "profile.pdf"));
    EXPECT_EQ(ds::test::folderListing(dir.path()), before);
}

} // namespace
