// Report texts beyond Windows-1252: drawn with embedded TrueType subsets in the cell's style,
// at the same places, extractable as typed; texts that fit keep the standard fonts exactly.
#include "PdfTextLines.h"
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/pdf/TextRuns.h"
#include "platform/pdf/ToUnicodeCMap.h"
#include "platform/pdf/Utf8Text.h"
#include "report/ReportDocument.h"
#include "report/SurveyReport.h"
#include "support/Fakes.h"
#include "support/TempDir.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using ds::FontFamily;
using ds::FontStyle;
using ds::test::textLines;

// Faces covering fixed ranges, recording what was asked of them.
class FakeCatalogue final : public ds::FaceCatalogue {
public:
    // Handed out in this order. The position matters: a planned run names its face by its index in
    // the list.
    std::vector<ds::TrueTypeFace> list;
    // Lets a test prove that the catalogue was not consulted at all.
    int calls = 0;
    // Ignores family and style, so each request gets the same faces.
    std::vector<ds::TrueTypeFace> faces(FontFamily, FontStyle) override {
        ++calls;
        return list;
    }
};

// Coverage is only claimed, never read from the file: printable ASCII plus the given range. The
// path needn't exist for planning runs, and a face may claim characters its file lacks. With 0x100
// to 0x17F, "A" and U+0141 are covered but U+00EB is not.
ds::TrueTypeFace face(fs::path file, char32_t first, char32_t last) {
    return {std::move(file), [first, last](char32_t c) {
                return (c >= 0x20 && c < 0x7F) || (c >= first && c <= last);
            }};
}

// Takes a C string, so the text ends at the first NUL.
std::u32string u32(const char* utf8) {
    return ds::decodeUtf8(utf8);
}

TEST(TextRuns, EachCharacterInTheFirstFaceThatHasIt) {
    // Latin Extended-A in the first face, Cyrillic in the second.
    const std::vector<ds::TrueTypeFace> faces = {face("latin.ttf", 0x100, 0x17F),
                                                 face("cyrillic.ttf", 0x400, 0x4FF)};
    // Each run is a face index and the text drawn with it, after characters without a glyph have
    // been replaced.
    struct Case {
        std::string text; // owned, so a case built at run time does not dangle
        std::vector<std::pair<std::size_t, const char*>> runs; // empty: standard font
    };
    // No runs means the whole text stays in the standard font, even when it has characters nobody
    // can draw. Once one character needs a face, the entire text is split into runs. For U+0141,
    // space, U+0414 the space stays with face 0, and the Cyrillic letter opens a second run in
    // face 1. Characters that no face has, that need shaping or right-to-left layout, or that are
    // control codes become "?" within the current run.
    const std::vector<Case> cases = {
        {"plain ASCII", {}},
        {"Zo\u00eb \u20ac 3 \u2013 5", {}}, // all in Windows-1252
        {"\u4e2d\u6587", {}},               // nobody has it
        {"\u0645\u0631", {}},               // Arabic needs shaping
        {"\u0141ukasz \u017bak", {{0, "\u0141ukasz \u017bak"}}},
        {"\u0141 \u0414", {{0, "\u0141 "}, {1, "\u0414"}}},
        {"\u0141\u4e2d\U0001F600", {{0, "\u0141??"}}},
        {"\u0141\u0645\u05d0", {{0, "\u0141??"}}}, // Arabic, Hebrew
        {std::string("\u0141\x01", 3), {{0, "\u0141?"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto runs = ds::planTextRuns(u32(c.text.c_str()), faces);
        // Stops the test on a mismatch, since the loop below indexes both lists with the same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].face, c.runs[i].first);
            EXPECT_TRUE(runs[i].text == u32(c.runs[i].second));
        }
    }
    // This check decides from the text alone, without any faces. Windows-1252 has the euro and
    // trade mark signs, so they need no other font; U+0141 does. Arabic answers false because it
    // would not be drawn from a TrueType face anyway.
    EXPECT_FALSE(ds::mayNeedTrueType(u32("Zo\u00eb \u20ac \u2122")));
    EXPECT_TRUE(ds::mayNeedTrueType(u32("\u0141")));
    EXPECT_FALSE(ds::mayNeedTrueType(u32("\u0627\u0644")));
}

TEST(ToUnicode, MapsEveryDrawnCodeToItselfInSectionsOfAHundred) {
    // A set, so the codes come out in ascending order and U+0141 leads although it is inserted
    // last.
    std::set<char32_t> codes;
    for (char32_t c = 0x400; c < 0x400 + 150; ++c)
        codes.insert(c);
    codes.insert(0x141);
    const std::string cmap = ds::identityToUnicodeCMap(codes);
    // A CMap section may hold at most 100 entries. The 150 Cyrillic codes and U+0141 make 151, so
    // there is one section of 100 and one of 51.
    EXPECT_NE(cmap.find("100 beginbfchar\n<0141> <0141>\n<0400> <0400>\n"), std::string::npos);
    EXPECT_NE(cmap.find("51 beginbfchar\n"), std::string::npos);
    // The last code is 0x400 + 149 = 0x495, which shows that the second section is complete and
    // properly closed.
    EXPECT_NE(cmap.find("<0495> <0495>\nendbfchar\nendcmap"), std::string::npos);
    // cidrange belongs to CMaps that map codes to glyph identifiers; a ToUnicode map uses the bf
    // operators.
    EXPECT_EQ(cmap.find("cidrange"), std::string::npos);
    EXPECT_NE(cmap.find("/Ordering (UCS)"), std::string::npos);
}

// The columns as pdffonts prints them, with "yes" and "no" left as text. The font's name is the
// map key, so rows with the same name would collapse into the last one.
struct FontRow {
    std::string type;
    std::string encoding;
    std::string emb, sub, uni;
};

// pdffonts: name type encoding emb sub uni object ID; the type may be one or two words.
std::map<std::string, FontRow> pdfFonts(const fs::path& pdf) {
    std::map<std::string, FontRow> fonts;
    std::istringstream rows(ds::test::runTool("pdffonts", {ds::test::pathArgument(pdf)}));
    std::string row;
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        // A font row has at least eight words. The header also has eight, so it has to be
        // recognised by its first word.
        if (words.size() < 8 || words[0] == "name" || words[0].starts_with("---"))
            continue;
        // The type varies in length, so the other columns are counted from the end: encoding, emb,
        // sub, uni, object and ID are the last six words. In "Times-Bold Type 1 WinAnsi no no no 6
        // 0" n is 9, the loop adds only words[2] to the type, and words[3] is the encoding.
        const std::size_t n = words.size();
        std::string type = words[1];
        for (std::size_t i = 2; i + 6 < n; ++i)
            type += " " + words[i];
        fonts[words[0]] = {type, words[n - 6], words[n - 5], words[n - 4], words[n - 3]};
    }
    return fonts;
}

// Every stream of the file, inflated where it is compressed.
std::vector<std::string> streams(const std::string& pdf) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = pdf.find("stream\r\n", at)) != std::string::npos) {
        // Skips the 8 bytes of the keyword and its line end, so the data starts right here.
        at += 8;
        const std::size_t end = pdf.find("endstream", at);
        if (end == std::string::npos)
            break;
        // Any line end before endstream is included in the cut. zlib stops where its own data
        // ends, so the extra bytes don't matter.
        std::string raw = pdf.substr(at, end - at);
        // The inflated size isn't known beforehand, so the buffer allows for twentyfold growth:
        // 1000 bytes get room for 21,024. A stream that needs more comes back as its raw bytes,
        // like one that was never compressed.
        std::string out(raw.size() * 20 + 1024, '\0');
        // Holds the buffer's capacity going in and the inflated length coming out.
        uLongf size = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(raw.data()), raw.size()) == Z_OK)
            out.resize(size);
        else
            out = raw;
        found.push_back(out);
        at = end;
    }
    return found;
}

// Like the fixture for whole files, but it returns the path and uses smaller figures.
class ReportFonts : public ::testing::Test {
protected:
    // The path is the same for each call, so a second report replaces the first. Anything needed
    // from the first must be read before that.
    fs::path write(const ds::SurveyRecord& record) {
        ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
        std::ostringstream console;
        ds::writeReport(record, ds::reportSettings(ds::test::sampleSettings()), clock, console,
                        figures, dir.path());
        return dir.path() / "profile.pdf";
    }

    // The same pixels go into each report of a test, so a difference in file size comes from the
    // text and its fonts.
    const std::vector<std::string> figures = ds::test::plainFigurePngs(QSize(700, 385));
    ds::test::TempDir dir;
};

// Three scripts and one symbol, spread over different fields. U+00EB in the surface is in the code
// page, but U+2116 next to it is not, so that text needs an embedded face as well.
ds::SurveyRecord internationalRecord() {
    ds::SurveyRecord record = ds::test::sampleRecord();
    record.SurveyorName = "\u0141ukasz \u017bak"; // Polish
    record.CustomerName = "\u0414\u043c\u0438\u0442\u0440\u0438\u0439 "
                          "\u0418\u0432\u0430\u043d\u043e\u0432"; // Cyrillic
    record.placeName = "\u0391\u03b8\u03ae\u03bd\u03b1";          // Greek
    record.surface = "Zo\u00eb's \u2116 5";                       // \u2116 is beyond the code page
    return record;
}

TEST_F(ReportFonts, PolishCyrillicAndGreekPrintAsTypedInTheirCells) {
    const fs::path pdf = write(internationalRecord());
    const auto lines = textLines(pdf);
    struct Expected {
        int page;
        std::string text;
        double top;
        double left;
    };
    // The title combines Polish and Greek, so one cell has to print both scripts.
    const std::string title =
        "Survey Report for \u0141ukasz \u017bak (\u0391\u03b8\u03ae\u03bd\u03b1)";
    // The bands and left edges are those of the plain report: changing the font must not move a
    // text. The line "Total BHD" stands for the texts that remain in a standard font.
    const std::vector<Expected> expected = {
        {1, title, 30, 51},
        {1, "07-Jun-2021 (09:05:03.000000)", 40, 71},
        {3, title, 30, 41},
        {3, "Customer Name: \u0141ukasz \u017bak", 40, 21},
        {3,
         "Surveyor Name: \u0414\u043c\u0438\u0442\u0440\u0438\u0439 "
         "\u0418\u0432\u0430\u043d\u043e\u0432",
         50, 21},
        {3, "Surface Type: Zo\u00eb's \u2116 5", 80, 21},
        {3, "Total BHD : 311.0 (m)", 120, 21},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.text);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.text == want.text && l.page == want.page;
        });
        ASSERT_NE(found, lines.end());
        EXPECT_GE(found->yMin, want.top);
        EXPECT_LE(found->yMax, want.top + 10);
        // The left edge may be off by 0.3 mm, so a text that starts with an embedded face has to
        // begin where the standard font would.
        EXPECT_NEAR(found->xMin, want.left, 0.3);
    }
    // The same 27 lines as in the plain report. textLines joins words whose lower edges are within
    // 0.3 mm, so a baseline that jumped between two runs would split a line and raise the count.
    EXPECT_EQ(lines.size(), 27u) << "every line still on its own";
}

TEST_F(ReportFonts, OnlyTheTextsThatNeedItUseEmbeddedSubsetsOfTheirStyle) {
    const fs::path plain = write(ds::test::sampleRecord());
    // Has to be read before the next write, which replaces this very file.
    const auto plainSize = fs::file_size(plain);
    const fs::path pdf = write(internationalRecord());
    const auto fonts = pdfFonts(pdf);
    // Standard fonts for the texts that fit; a subset per style for the rest.
    std::map<std::string, std::string> summary;
    for (const auto& [name, row] : fonts) {
        // A subset is named with a tag, as in "ABCDEF+LiberationSerif", and the tag is cut off.
        // Without a plus sign find returns npos, npos + 1 wraps to 0, and the whole name is kept.
        const std::string base = name.substr(name.find('+') + 1);
        summary[base] =
            row.type + " " + row.encoding + " " + row.emb + " " + row.sub + " " + row.uni;
        // The PDF format prescribes a tag of six capital letters, which puts the plus sign at
        // index 6.
        if (name.find('+') != std::string::npos) {
            EXPECT_EQ(name.find('+'), 6u) << name << ": subset tag";
        }
    }
    // The comparison is exact in both directions. No Helvetica substitute may appear, since the
    // footer stays within the code page, and the standard Times fonts must still be there for the
    // other texts.
    EXPECT_EQ(summary, (std::map<std::string, std::string>{
                           {"Helvetica-Oblique", "Type 1 WinAnsi no no no"},
                           {"Times-Bold", "Type 1 WinAnsi no no no"},
                           {"Times-Roman", "Type 1 WinAnsi no no no"},
                           {"LiberationSerif", "CID TrueType Identity-H yes yes yes"},
                           {"LiberationSerif-Bold,Bold", "CID TrueType Identity-H yes yes yes"},
                       }))
        << ds::test::runTool("pdffonts", {ds::test::pathArgument(pdf)});
    // A subset: each Liberation Serif face is over 350 KB whole.
    EXPECT_LT(fs::file_size(pdf), plainSize + 120'000) << plainSize;
}

TEST_F(ReportFonts, ExtractedTextComesFromAProperToUnicodeMap) {
    const fs::path pdf = write(internationalRecord());
    // Started directly so that stderr can be read apart from the text; poppler reports a faulty
    // map there and still extracts what it can.
    QProcess process;
    process.start("pdftotext", {ds::test::pathArgument(pdf), "-"});
    // Also false when pdftotext can't be started, not just after 60 seconds.
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(err, "") << "poppler complains";
    const std::string text = process.readAllStandardOutput().toStdString();
    EXPECT_NE(text.find("\u0414\u043c\u0438\u0442\u0440\u0438\u0439"), std::string::npos) << text;

    int maps = 0;
    // The maps may be compressed, so they are searched for after inflating.
    for (const std::string& stream : streams(ds::test::readFile(pdf))) {
        if (stream.find("begincmap") == std::string::npos)
            continue;
        ++maps;
        EXPECT_EQ(stream.find("cidrange"), std::string::npos) << stream;
        // U+0141 is drawn in both styles, so each map must contain it.
        EXPECT_NE(stream.find("<0141> <0141>"), std::string::npos);
    }
    // One map for each of the two embedded subsets.
    EXPECT_EQ(maps, 2);
}

TEST_F(ReportFonts, TextsThatFitTheCodePageNeverLookForFonts) {
    // The same pages rendered with no faces at all and with a catalogue that would offer every
    // character: byte for byte the same document, and the catalogue never asked.
    ds::PDF layout;
    // Laid out directly instead of through writeReport, so that the same pages can be rendered
    // twice with different catalogues.
    ds::layOutReport(layout, ds::test::sampleRecord(),
                     ds::reportSettings(ds::test::sampleSettings()),
                     "07-Jun-2021 (09:05:03.000000)", figures);
    layout.close();
    FakeCatalogue everything;
    // Claims everything up to U+FFFF, so it would be picked if any text asked for a face.
    everything.list = {face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, 0xFFFF)};
    const std::string without = ds::renderPdf(layout.pages(), layout.images(), nullptr);
    const std::string with = ds::renderPdf(layout.pages(), layout.images(), &everything);
    EXPECT_EQ(everything.calls, 0);
    // Equal bytes also require that nothing in the rendering, such as a time stamp, varies between
    // two calls.
    EXPECT_TRUE(without == with);
    // FontFile2 is the PDF key under which an embedded TrueType program is stored.
    EXPECT_EQ(without.find("FontFile2"), std::string::npos);
}

TEST_F(ReportFonts, AFaceThatCannotBeReadGivesWayToTheNext) {
    // libharu trusts a font file: a damaged one would bring the whole program down.
    const fs::path liberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    ds::test::writeFile(dir.path() / "text.ttf", "not a font");
    // The first 4000 bytes keep a plausible header and table directory, but tables it lists reach
    // past the end. Checking the signature alone would accept this file.
    ds::test::writeFile(dir.path() / "cut.ttf", ds::test::readFile(liberation).substr(0, 4000));
    FakeCatalogue faces;
    // The three unusable faces come first and claim every character here, so the good one gets its
    // turn only if they are dropped. It claims U+00A0 to U+017F, which takes in the three Polish
    // letters but not U+0414. That letter therefore has to become "?"; any other result would mean
    // a dropped face still counted as covering it.
    faces.list = {
        face(dir.path() / "text.ttf", 0, 0xFFFF), face(dir.path() / "cut.ttf", 0, 0xFFFF),
        face(dir.path() / "missing.ttf", 0, 0xFFFF),
        face("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0xA0, 0x17F)};
    ds::PDF layout;
    layout.addPage();
    layout.setFont(FontFamily::Times, FontStyle::Regular, 12);
    layout.cell(0, 10, "\u0141\u00f3d\u017a \u0414", true);
    layout.close();
    ds::test::writeFile(dir.path() / "one.pdf",
                        ds::renderPdf(layout.pages(), layout.images(), &faces));
    const auto lines = textLines(dir.path() / "one.pdf");
    // Guards the call of front() below.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "\u0141\u00f3d\u017a ?");
    EXPECT_EQ(pdfFonts(dir.path() / "one.pdf").size(), 2u); // Liberation Serif and the footer's
}

} // namespace
