// What profile.pdf says about itself beside its pages (the document information a reader shows
// as its properties) and its clickable maker's address: read back by poppler and qpdf, with the
// pages' pixels and text the same as without either.
#include "report/ReportInfo.h"

#include "PdfTextLines.h"
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "core/ProgramVersion.h"
#include "platform/pdf/PdfRenderer.h"
#include "report/ReportDocument.h"
#include "report/SurveyReport.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ds::test::kPtPerMm;
using ds::test::pathArgument;
using ds::test::runTool;

constexpr ds::LocalDateTime kWritten{2021, 6, 7, 9, 5, 3, 0};

// Sets TZ for as long as it lives, then puts back what was there.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// pdfinfo's fields by name, each value exactly as it printed it (leading and trailing spaces
// included: the name takes the first 17 columns).
std::map<std::string, std::string> pdfInfo(const fs::path& pdf) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(runTool("pdfinfo", {pathArgument(pdf)}));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.size() < 17)
            continue;
        fields[line.substr(0, colon)] = line.substr(17);
    }
    return fields;
}

// The whole file as qpdf reads it: its pages in order and every object by "obj:N G R".
struct QpdfView {
    QJsonArray pages;
    QJsonObject objects;

    explicit QpdfView(const fs::path& pdf) {
        const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(runTool(
            "qpdf", {"--json=2", "--json-key=pages", "--json-key=qpdf", pathArgument(pdf)})));
        pages = json["pages"].toArray();
        objects = json["qpdf"].toArray().at(1).toObject();
    }

    QJsonObject value(const QString& reference) const {
        return objects["obj:" + reference].toObject()["value"].toObject();
    }

    // An entry of the document information as written, without qpdf's "u:" or "b:" tag.
    std::optional<std::string> info(const QString& key) const {
        const QJsonObject trailer = objects["trailer"].toObject()["value"].toObject();
        const QJsonObject information = value(trailer["/Info"].toString());
        if (!information.contains(key))
            return std::nullopt;
        return information[key].toString().mid(2).toStdString();
    }

    // The annotations of every page, first page first.
    std::vector<std::vector<QJsonObject>> annotations() const {
        std::vector<std::vector<QJsonObject>> all;
        for (const auto& page : pages) {
            all.emplace_back();
            const QJsonObject dict = value(page.toObject()["object"].toString());
            for (const auto& annotation : dict["/Annots"].toArray())
                all.back().push_back(annotation.isString() ? value(annotation.toString())
                                                           : annotation.toObject());
        }
        return all;
    }
};

class ReportInfo : public ::testing::Test {
protected:
    fs::path write(const ds::SurveyRecord& record,
                   const ds::Settings& settings = ds::test::sampleSettings()) {
        ds::test::RecordingClock clock(kWritten);
        std::ostringstream console;
        ds::writeReport(record, ds::reportSettings(settings), clock, console,
                        ds::test::plainFigurePngs(), dir.path());
        return dir.path() / "profile.pdf";
    }

    ds::test::TempDir dir;
};

TEST_F(ReportInfo, TitleNamesTheCustomerAndAuthorTheSurveyorInTheirOwnScripts) {
    struct Case {
        const char* name;
        const char* customer; // the Customer Name entry, held as SurveyorName
        const char* surveyor; // the Surveyor Name entry, held as CustomerName
    };
    const std::vector<Case> cases = {
        {"start values, untrimmed", "Mr.Vardeli ", " Mr.Ostrand"},
        {"Windows-1252 beyond ASCII", "Ren\u00e9e \u20ac\u2019s", "Fran\u00e7ois \u0152uvre"},
        {"Polish and Cyrillic", "\u0141ukasz \u017bak",
         "\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"Tamil and Devanagari", "முருகன் செல்வம்", "राजेश कुमार"},
        {"Arabic with digits and Latin", "محمد علي 42 Ahmed", "דוד כהן 7"},
        {"CJK and beyond the BMP", "王小明 \U0001F600", "김민준 \U00020BB7"},
        {"no surveyor", "Mr.Vardeli ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds::SurveyRecord record = ds::test::sampleRecord();
        record.SurveyorName = c.customer;
        record.CustomerName = c.surveyor;
        const auto info = pdfInfo(write(record));
        EXPECT_EQ(info.at("Title"), std::string("Survey Report for ") + c.customer);
        if (*c.surveyor)
            EXPECT_EQ(info.at("Author"), c.surveyor);
        else
            EXPECT_EQ(info.count("Author"), 0u) << info.at("Author");
        EXPECT_EQ(info.at("Creator"), std::string("Depth Survey ") + DS_PROGRAM_VERSION);
    }
}

TEST_F(ReportInfo, CreationDateIsTheReportsOwnTimestampInItsTimeZone) {
    struct Case {
        const char* zone;
        const char* expected; // D:YYYYMMDDHHmmSS and the offset from UTC
    };
    const std::vector<Case> cases = {
        {"UTC", "D:20210607090503Z00'00'"},
        {"Asia/Kolkata", "D:20210607090503+05'30'"},
        {"America/St_Johns", "D:20210607090503-02'30'"}, // summer time
        {"America/New_York", "D:20210607090503-04'00'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const TimeZone zone(c.zone);
        const fs::path pdf = write(ds::test::sampleRecord());
        EXPECT_EQ(QpdfView(pdf).info("/CreationDate"), c.expected);
    }
    // The same report written twice is the same file: nothing but the injected clock dates it.
    const TimeZone zone("UTC");
    const std::string first = ds::test::readFile(write(ds::test::sampleRecord()));
    EXPECT_TRUE(first == ds::test::readFile(write(ds::test::sampleRecord())));
}

TEST_F(ReportInfo, AnOverlongTitleIsCutWholeCharactersShortAndTheFileStaysSound) {
    // Two UTF-16 code units a character: the cut must not split one.
    std::string customer = "X";
    for (int i = 0; i < 9000; ++i)
        customer += "\U0001F600";
    ds::PdfDocument document;
    document.addPage();
    ds::SurveyRecord record;
    record.SurveyorName = customer;
    document.setInfo(ds::reportInfo(record, kWritten));
    document.output(dir.path() / "long.pdf");
    const auto title = pdfInfo(dir.path() / "long.pdf").at("Title");
    // 16382 code units after the byte order mark: 19 for "Survey Report for X", 8181 faces.
    std::string expected = "Survey Report for X";
    for (int i = 0; i < 8181; ++i)
        expected += "\U0001F600";
    EXPECT_TRUE(title == expected) << title.size() << " bytes against " << expected.size();
    runTool("qpdf", {"--check", pathArgument(dir.path() / "long.pdf")});
}

// pdftotext's words of one page with their boxes in points from the top-left corner.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

std::vector<Word> pageWords(const fs::path& pdf, int page) {
    const QString html = QString::fromStdString(
        runTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page),
                              pathArgument(pdf), "-"}));
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5).replace("&amp;", "&").toStdString(),
                         m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

TEST_F(ReportInfo, TheMakersAddressIsABorderlessLinkOverItsPrintedWordsAndNothingElseIs) {
    struct Case {
        const char* site;
        const char* uri; // nullptr: printed, but no link
    };
    const std::vector<Case> cases = {
        {"https://depthsurvey.example", "https://depthsurvey.example"},
        {"www.depthsurvey.example", "http://www.depthsurvey.example"},
        {"HTTP://Depthsurvey.example/a b", "HTTP://Depthsurvey.example/a%20b"},
        {"https://d\u00e9pth.example/\u00fcber", "https://d%C3%A9pth.example/%C3%BCber"},
        {"https://глубина.example", "https://%D0%B3%D0%BB%D1%83%D0%B1%D0%B8%D0%BD%D0%B0.example"},
        {"ftp://depthsurvey.example", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        ds::Settings settings = ds::test::sampleSettings();
        settings.makerSite = c.site;
        const fs::path pdf = write(ds::test::sampleRecord(), settings);
        const auto annotations = QpdfView(pdf).annotations();
        ASSERT_EQ(annotations.size(), 3u);
        // The map reference on page 2 stays plain text.
        EXPECT_TRUE(annotations[0].empty());
        EXPECT_TRUE(annotations[1].empty());
        if (!c.uri) {
            EXPECT_TRUE(annotations[2].empty());
            continue;
        }
        ASSERT_EQ(annotations[2].size(), 1u);
        const QJsonObject link = annotations[2].front();
        EXPECT_EQ(link["/Subtype"].toString(), "/Link");
        EXPECT_EQ(link["/A"].toObject()["/S"].toString(), "/URI");
        EXPECT_EQ(link["/A"].toObject()["/URI"].toString().mid(2).toStdString(), c.uri);
        EXPECT_EQ(link["/Border"].toArray(), QJsonArray({0, 0, 0}));
        runTool("pdfinfo", {"-url", pathArgument(pdf)}); // poppler reads it

        // The rectangle spans the address's printed words from the first's left edge to the
        // last's right edge, and their height.
        const std::vector<Word> words = pageWords(pdf, 3);
        std::size_t first = 0;
        while (first < words.size() && words[first].text != "to:")
            ++first;
        ASSERT_LT(first + 1, words.size());
        ++first;
        const Word& last = words[first + QString(c.site).count(' ')];
        const QJsonArray rect = link["/Rect"].toArray();
        ASSERT_EQ(rect.size(), 4);
        const double pageHeight = 297.0 * kPtPerMm;
        EXPECT_NEAR(rect[0].toDouble(), words[first].xMin, 0.05);
        EXPECT_NEAR(rect[2].toDouble(), last.xMax, 0.05);
        EXPECT_NEAR(pageHeight - rect[3].toDouble(), words[first].yMin, 0.5);
        EXPECT_NEAR(pageHeight - rect[1].toDouble(), words[first].yMax, 0.5);
    }
}

// The report's pages rendered with and without its information and link: the same pixels and
// the same extracted text, so neither changes what is printed or seen.
TEST_F(ReportInfo, NothingOnThePagesChanges) {
    struct Case {
        const char* name;
        std::string customer;
        std::string site;
    };
    const std::vector<Case> cases = {
        {"Windows-1252", "Mr.Vardeli ", "https://depthsurvey.example"},
        {"shaped text and an address beyond the code page", "முருகன் செல்வம்",
         "https://d\u00e9pth.example/\u0142\u00f3d\u017a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds::Settings settings = ds::test::sampleSettings();
        settings.makerSite = c.site;
        ds::SurveyRecord record = ds::test::sampleRecord();
        record.SurveyorName = c.customer;
        ds::PDF layout;
        ds::layOutReport(layout, record, ds::reportSettings(settings),
                         ds::reportTimestamp(kWritten), ds::test::plainFigurePngs());
        layout.close();
        std::vector<ds::PdfPage> plain = layout.pages();
        int links = 0;
        for (auto& page : plain)
            for (auto& text : page.texts)
                if (text.link) {
                    text.link.reset();
                    ++links;
                }
        ASSERT_EQ(links, 1);
        const auto faces = ds::systemFaceCatalogue();
        const auto shaper = ds::systemTextShaper();
        const fs::path withAll = dir.path() / "with.pdf";
        const fs::path without = dir.path() / "without.pdf";
        ds::test::writeFile(withAll,
                            ds::renderPdf(layout.pages(), layout.images(), faces.get(),
                                          shaper.get(), nullptr, ds::reportInfo(record, kWritten)));
        ds::test::writeFile(without,
                            ds::renderPdf(plain, layout.images(), faces.get(), shaper.get()));
        EXPECT_EQ(runTool("pdftotext", {pathArgument(withAll), "-"}),
                  runTool("pdftotext", {pathArgument(without), "-"}));
        for (const auto& [file, prefix] : {std::pair{withAll, "with"}, {without, "without"}})
            runTool("pdftoppm", {"-r", "60", pathArgument(file),
                                 QString::fromStdString((dir.path() / prefix).string())});
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const std::string suffix = "-" + std::to_string(page) + ".ppm";
            const std::string seen = ds::test::readFile(dir.path() / ("with" + suffix));
            EXPECT_FALSE(seen.empty());
            EXPECT_TRUE(seen == ds::test::readFile(dir.path() / ("without" + suffix)));
        }
    }
}

} // namespace
