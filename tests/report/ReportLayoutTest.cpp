/*
 * Lays the sample report out in memory, with no file written and nothing rendered, and checks
 * where its text lines, footers and figures land. LaidOut runs the layout and closes the document;
 * the tests then walk its pages, flatten what they find into a list of page, position and content,
 * and compare that with literal expectations in drawing order. Body lines and footers share each
 * page's text list and are told apart by font family alone. The last test is separate and checks
 * only how a date and time become the printed timestamp.
 */
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "report/ReportDocument.h"
#include "report/SurveyReport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ds::FontFamily;
using ds::FontStyle;
using ds::PdfFont;

// Layout does not read the figures' bytes; each stands for its own figure.
std::vector<std::string> figureStandIns() {
    // The order is the contract: the first entry is figure 1, although the report draws figure 4
    // first. Distinct words let the image map check show a swap.
    return {"figure 1", "figure 2", "figure 3", "figure 4"};
}

struct LaidOut {
    ds::PDF pdf;
    LaidOut(const ds::SurveyRecord& record, const ds::Settings& settings) {
        ds::layOutReport(pdf, record, ds::reportSettings(settings), "07-Jun-2021 (09:05:03.000000)",
                         figureStandIns());
        // The tests read pages and images only after this close.
        pdf.close();
    }
};

TEST(ReportLayout, EveryTextLineInItsPlaceAndFont) {
    LaidOut report(ds::test::sampleRecord(), ds::test::sampleSettings());
    const auto& pages = report.pdf.pages();
    ASSERT_EQ(pages.size(), 3u);

    struct Line {
        int page;
        double x, y;
        PdfFont font;
        std::string text;
    };
    const PdfFont times20{FontFamily::Times, FontStyle::Regular, 20};
    const PdfFont times15{FontFamily::Times, FontStyle::Regular, 15};
    const PdfFont bold12{FontFamily::Times, FontStyle::Bold, 12};
    // The double spaces are real: the fixed text ends in two, the customer name brings a trailing
    // space before the one that precedes the bracket, and the place starts with a space of its
    // own.
    const std::string title = "Survey Report for  Mr.Vardeli  ( Dedaz)";
    // In drawing order, since the comparison goes index by index. The map address is mapBase
    // followed by the record's latitude and longitude strings.
    std::vector<Line> expected = {
        {1, 50, 30, times20, title},
        {1, 70, 40, times15, "07-Jun-2021 (09:05:03.000000)"},
        {2, 30, 150, times15, "https://www.google.com/maps/@12.918249,80.194524,20z"},
        {3, 40, 30, times20, title},
    };
    // Depths print unrounded: (57 / 100.0) * 200 gives 113.99999999999999 as a double, while whole
    // values keep one decimal, as in 150.0. The closing paragraph is five separate lines with
    // fixed breaks, stray spaces included.
    const std::vector<std::string> details = {
        "Customer Name: Mr.Vardeli ",
        "Surveyor Name: Mr.Ostrand",
        "Latitude: 12.918249",
        "Longitude: 80.194524",
        "Surface Type: Level Ground",
        "Source 1 : 113.99999999999999 (m)",
        "Source 2 : 150.0 (m)",
        "Source 3 : 270.0 (m)",
        "Total BHD : 311.0 (m)",
        "Rock Strength Analysis: 55 %",
        "Water Quantum: 7321 LPH",
        "Water Quality: 61 %",
        "Salinity: 12 %",
        "Permiability Factor: 80 %",
        "Reports are generated based on the unit's inbuilt sensors which survey the geological "
        "structure,",
        "geography of the area and the required tolerance. Then the equipment does the necessary "
        "calculation",
        "to arrive at result. Depending on the rock permiability factor,the quality,quantity and "
        "quantum of ",
        "water is projected. This projection is true to (90 to 97 %), except where some "
        "Morphological Structure",
        " may be in varied condition or any human errors encountered during survey.",
    };
    // Nineteen lines, 10 apart, run from y = 40 to y = 220, so the maker's line follows at 230.
    for (std::size_t i = 0; i < details.size(); ++i)
        expected.push_back({3, 20, 40.0 + 10.0 * static_cast<double>(i), bold12, details[i]});
    expected.push_back(
        {3, 50, 230, bold12, "For more information refer to: www.depthsurvey.example"});

    std::vector<Line> actual;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const auto& item : pages[p].texts) {
            // A body line set in Arial would be skipped here and then missed by the count below.
            if (item.font.family == FontFamily::Arial)
                continue; // footers, checked below
            EXPECT_DOUBLE_EQ(item.height, 10.0) << item.text;
            // Width depends on the start: a cell at x = 50 is 150 wide, one at x = 20 is 180 wide.
            EXPECT_DOUBLE_EQ(item.x + item.width, 200.0) << "cell reaches the right margin";
            EXPECT_EQ(item.align, ds::CellAlign::Left);
            actual.push_back({static_cast<int>(p) + 1, item.x, item.y, item.font, item.text});
        }
    // Stops the test on a mismatch, because the loop indexes actual by the size of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].page, expected[i].page);
        EXPECT_DOUBLE_EQ(actual[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].font, expected[i].font);
    }
}

TEST(ReportLayout, FootersNumberThePagesOutOfThree) {
    LaidOut report(ds::test::sampleRecord(), ds::test::sampleSettings());
    const auto& pages = report.pdf.pages();
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<ds::PdfTextItem> footers;
        for (const auto& item : pages[p].texts)
            if (item.font.family == FontFamily::Arial)
                footers.push_back(item);
        // Exactly one per page, which also keeps footers[0] valid.
        ASSERT_EQ(footers.size(), 1u) << "page " << p + 1;
        EXPECT_EQ(footers[0].text, "Page " + std::to_string(p + 1) + "/3");
        EXPECT_EQ(footers[0].font, (PdfFont{FontFamily::Arial, FontStyle::Italic, 8}));
        EXPECT_EQ(footers[0].align, ds::CellAlign::Centre);
        EXPECT_DOUBLE_EQ(footers[0].x, 10.0);
        // 15 mm above the lower edge of a 297 mm high page.
        EXPECT_DOUBLE_EQ(footers[0].y, 282.0);
        EXPECT_DOUBLE_EQ(footers[0].width, 190.0);
    }
}

TEST(ReportLayout, FiguresFlowOverTwoPagesAtFullWidth) {
    LaidOut report(ds::test::sampleRecord(), ds::test::sampleSettings());
    const auto& pages = report.pdf.pages();
    ASSERT_EQ(pages.size(), 3u);
    struct Placed {
        int page;
        std::string file;
        double y, height;
    };
    // Each y follows from what is above it. Figure 4 ends at 50 + 110 = 160, and a 10 mm gap puts
    // Figure 1 at 170, ending at 270. On page 2 Figure 2 ends at 150, where the map address takes
    // 10 mm, so Figure 3 starts at 160.
    const std::vector<Placed> expected = {
        {1, "Figure_4.png", 50, 110},
        {1, "Figure_1.png", 170, 100},
        {2, "Figure_2.png", 40, 110}, // the blank line that did not fit opens page 2
        {2, "Figure_3.png", 160, 110},
    };
    std::vector<Placed> actual;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const auto& image : pages[p].images) {
            EXPECT_DOUBLE_EQ(image.x, 10.0);
            // Figures are 200 wide from x = 10, so they end at 210, while text cells stop at 200.
            EXPECT_DOUBLE_EQ(image.x + image.width, 210.0) << "past the right margin";
            actual.push_back({static_cast<int>(p) + 1, image.name, image.y, image.height});
        }
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(actual[i].page, expected[i].page);
        EXPECT_EQ(actual[i].file, expected[i].file);
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y);
        EXPECT_DOUBLE_EQ(actual[i].height, expected[i].height);
    }
    // Each name holds its own figure's bytes.
    EXPECT_EQ(report.pdf.images(), (ds::PdfImages{{"Figure_1.png", "figure 1"},
                                                  {"Figure_2.png", "figure 2"},
                                                  {"Figure_3.png", "figure 3"},
                                                  {"Figure_4.png", "figure 4"}}));
    // Two figures instead of four must be refused with an exception. LaidOut always passes four,
    // so this calls the layout directly.
    ds::PDF short_;
    EXPECT_THROW(ds::layOutReport(short_, ds::test::sampleRecord(),
                                  ds::reportSettings(ds::test::sampleSettings()),
                                  "07-Jun-2021 (09:05:03.000000)", {"figure 1", "figure 2"}),
                 std::invalid_argument);
}

TEST(ReportLayout, LongTextsStayOnOneLineAndKeepThePagesAtThree) {
    ds::SurveyRecord record = ds::test::sampleRecord();
    // The entries are crossed: SurveyorName is what prints as Customer Name.
    record.SurveyorName = std::string(300, 'W');
    // A blank place is printed as it stands, between its brackets.
    record.placeName = "   ";
    LaidOut report(record, ds::test::sampleSettings());
    const auto& pages = report.pdf.pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].texts.at(0).text, "Survey Report for  " + std::string(300, 'W') + " (   )");
    EXPECT_EQ(pages[2].texts.at(0).text, pages[0].texts.at(0).text);
    EXPECT_EQ(pages[2].texts.at(1).text, "Customer Name: " + std::string(300, 'W'));
    // The title starts at 30 and takes one 10 mm line; had it wrapped, this line would sit lower
    // than 40.
    EXPECT_DOUBLE_EQ(pages[2].texts.at(1).y, 40.0);
}

TEST(ReportTimestamp, DayMonthYearAndMicroseconds) {
    struct Case {
        ds::LocalDateTime time;
        const char* text;
    };
    // Every month appears once or more, so a wrong abbreviation shows. The others pin zero
    // padding: 42000 microseconds print as 042000, 1 as 000001, and the year 987 as 0987.
    const std::vector<Case> cases = {
        {{2021, 6, 7, 9, 5, 3, 42000}, "07-Jun-2021 (09:05:03.042000)"},
        {{2021, 6, 7, 9, 5, 3, 0}, "07-Jun-2021 (09:05:03.000000)"},
        {{1999, 12, 31, 23, 59, 59, 999999}, "31-Dec-1999 (23:59:59.999999)"},
        {{2024, 1, 1, 0, 0, 0, 1}, "01-Jan-2024 (00:00:00.000001)"},
        {{2024, 2, 29, 12, 30, 0, 500000}, "29-Feb-2024 (12:30:00.500000)"},
        {{2023, 3, 10, 1, 2, 3, 4}, "10-Mar-2023 (01:02:03.000004)"},
        {{2023, 4, 1, 0, 0, 0, 0}, "01-Apr-2023 (00:00:00.000000)"},
        {{2023, 5, 1, 0, 0, 0, 0}, "01-May-2023 (00:00:00.000000)"},
        {{2023, 7, 1, 0, 0, 0, 0}, "01-Jul-2023 (00:00:00.000000)"},
        {{2023, 8, 1, 0, 0, 0, 0}, "01-Aug-2023 (00:00:00.000000)"},
        {{2023, 9, 1, 0, 0, 0, 0}, "01-Sep-2023 (00:00:00.000000)"},
        {{2023, 10, 1, 0, 0, 0, 0}, "01-Oct-2023 (00:00:00.000000)"},
        {{2023, 11, 1, 0, 0, 0, 0}, "01-Nov-2023 (00:00:00.000000)"},
        {{987, 6, 7, 9, 5, 3, 0}, "07-Jun-0987 (09:05:03.000000)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::reportTimestamp(c.time), c.text);
}

} // namespace
