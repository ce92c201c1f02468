// Report texts in scripts that need shaping, right-to-left ordering or faces libharu cannot
// embed: drawn as the toolkit's own text layout draws them, in their cells, and extracted as
// typed.
#include "ReportSample.h"
#include "app/ModuleSettings.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/pdf/TextLayerCodes.h"
#include "platform/pdf/ToUnicodeCMap.h"
#include "report/SurveyReport.h"
#include "support/Fakes.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr double kDpi = 100.0;
constexpr double kPxPerMm = kDpi / 25.4;

struct Script {
    const char* name;
    const char* customer; // the Customer Name entry, which the report prints first
    const char* surveyor;
    const char* place;
    const char* serifFace; // the face of the script the bold serif detail lines are set in
    // What a wrong rendering would look like: the characters set one by one without shaping,
    // or (where shaping changes little) in the reverse order.
    enum Wrong { Unshaped, Reversed } wrong = Unshaped;
};

const std::vector<Script>& scripts() {
    static const std::vector<Script> all = {
        {"Tamil", "முருகன் செல்வம்", "ராஜா", "சென்னை", "Noto Serif Tamil"},
        {"Devanagari", "राजेश कुमार", "सीता शर्मा", "दिल्ली", "Noto Serif Devanagari"},
        {"Telugu", "వెంకటేశ్వర రావు", "లక్ష్మి", "హైదరాబాద్", "Noto Serif Telugu"},
        {"Kannada", "ಮಂಜುನಾಥ", "ಲಕ್ಷ್ಮಿ", "ಬೆಂಗಳೂರು", "Noto Serif Kannada"},
        {"Malayalam", "കൃഷ്ണൻ", "ലക്ഷ്മി", "കൊച്ചി", "Noto Serif Malayalam"},
        {"Bengali", "রবীন্দ্রনাথ", "লক্ষ্মী", "কলকাতা", "Noto Serif Bengali"},
        {"Gujarati", "નરેન્દ્ર", "લક્ષ્મી", "અમદાવાદ", "Noto Serif Gujarati"},
        {"Gurmukhi", "ਹਰਪ੍ਰੀਤ ਸਿੰਘ", "ਲਕਸ਼ਮੀ", "ਅੰਮ੍ਰਿਤਸਰ", "Noto Serif Gurmukhi"},
        {"Sinhala", "නිමල් පෙරේරා", "සුනිල්", "කොළඹ", "Noto Serif Sinhala"},
        {"Thai", "สมศักดิ์ ใจดี", "สมหญิง", "กรุงเทพ", "Noto Serif Thai", Script::Reversed},
        {"Arabic", "محمد علي", "فاطمة", "الرياض", "Noto Naskh Arabic", Script::Reversed},
        {"Hebrew", "דוד כהן", "שרה", "ירושלים", "Noto Serif Hebrew", Script::Reversed},
        {"Chinese", "王小明", "李华", "北京", "Noto Serif CJK JP", Script::Reversed},
        {"Japanese", "山田さくら", "たろう", "東京", "Noto Serif CJK JP", Script::Reversed},
        {"Korean", "김민준", "이서연", "서울", "Noto Serif CJK JP", Script::Reversed},
    };
    return all;
}

// Invisible direction marks: those poppler puts around a right-to-left run, and the
// left-to-right mark the text layer ends such a run with where spaces follow it.
QString withoutDirectionMarks(QString text) {
    return text.remove(QRegularExpression("[\\x{200E}\\x{202A}-\\x{202E}]"));
}

// pdftotext's lines of one page, without direction marks.
std::vector<std::string> pageText(const fs::path& pdf, int page) {
    const QString text = QString::fromStdString(
        ds::test::runTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page),
                                        ds::test::pathArgument(pdf), "-"}));
    const QString cleaned = withoutDirectionMarks(text);
    std::vector<std::string> lines;
    for (const QString& line : cleaned.split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    return lines;
}

QImage renderPage(const fs::path& pdf, int page, const fs::path& folder) {
    const QString prefix = QString::fromStdString((folder / "page").string());
    ds::test::runTool("pdftoppm",
                      {"-png", "-r", QString::number(kDpi), "-f", QString::number(page), "-l",
                       QString::number(page), "-singlefile", ds::test::pathArgument(pdf), prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// The label and name as the toolkit lays them out and paints them: Liberation Serif Bold for
// the label, the script's face for the rest, at 12 pt on a page of the same resolution, at the
// cell's start and baseline. `oneByOne` sets each character of the name on its own, as a
// writer without shaping would.
QImage drawnByQt(const QString& label, const QString& name, const QStringList& families, QSize page,
                 double topMm, bool oneByOne = false) {
    QImage image(page, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(12); // in points: the painter works in points
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    constexpr double kPtPerMm = 72.0 / 25.4;
    painter.scale(kDpi / 72.0, kDpi / 72.0);
    const double baselineMm = topMm + 5.0 + 0.3 * 12 / kPtPerMm;
    const QPointF start(21.0 * kPtPerMm, baselineMm * kPtPerMm);
    if (!oneByOne) {
        painter.drawText(start, label + name);
        return image;
    }
    const QFontMetricsF metrics(font);
    painter.drawText(start, label);
    double x = start.x() + metrics.horizontalAdvance(label);
    for (const QChar c : name) {
        painter.drawText(QPointF(x, start.y()), QString(c));
        x += metrics.horizontalAdvance(QString(c));
    }
    return image;
}

// How far two renderings of one cell differ from `leftPx` on: the summed grey difference over
// the ink of both, compared in blocks of 3 x 3 pixels so that anti-aliasing does not count.
double cellDifference(const QImage& a, const QImage& b, double topMm, int leftPx) {
    constexpr int kBlock = 3;
    const int top = static_cast<int>(topMm * kPxPerMm);
    const int bottom = static_cast<int>((topMm + 10) * kPxPerMm);
    const int right = std::min(a.width(), b.width());
    double difference = 0;
    double ink = 0;
    for (int y = top; y + kBlock <= bottom; y += kBlock) {
        for (int x = leftPx; x + kBlock <= right; x += kBlock) {
            int sumA = 0;
            int sumB = 0;
            for (int dy = 0; dy < kBlock; ++dy)
                for (int dx = 0; dx < kBlock; ++dx) {
                    sumA += 255 - a.constScanLine(y + dy)[x + dx];
                    sumB += 255 - b.constScanLine(y + dy)[x + dx];
                }
            difference += std::abs(sumA - sumB);
            ink += std::max(sumA, sumB);
        }
    }
    return ink > 0 ? difference / ink : 1.0;
}

class ReportScripts : public ::testing::Test {
protected:
    fs::path write(const ds::SurveyRecord& record, std::string* errors = nullptr) {
        ds::test::RecordingClock clock({2021, 6, 7, 9, 5, 3, 0});
        std::ostringstream console;
        std::ostringstream warnings;
        std::streambuf* const before = std::cerr.rdbuf(warnings.rdbuf());
        try {
            ds::writeReport(record, ds::reportSettings(ds::test::sampleSettings()), clock, console,
                            figures, dir.path());
        } catch (...) {
            std::cerr.rdbuf(before);
            throw;
        }
        std::cerr.rdbuf(before);
        if (errors)
            *errors = warnings.str();
        return dir.path() / "profile.pdf";
    }

    ds::SurveyRecord recordFor(const Script& script) {
        ds::SurveyRecord record = ds::test::sampleRecord();
        record.SurveyorName = script.customer; // the entries are crossed into the record
        record.CustomerName = script.surveyor;
        record.placeName = script.place;
        return record;
    }

    const std::vector<std::string> figures = ds::test::plainFigurePngs(QSize(700, 385));
    ds::test::TempDir dir;
};

TEST_F(ReportScripts, EveryScriptIsExtractedAsTypedFromItsLines) {
    for (const Script& script : scripts()) {
        SCOPED_TRACE(script.name);
        std::string errors;
        const fs::path pdf = write(recordFor(script), &errors);
        EXPECT_EQ(errors, "");
        const auto lines = pageText(pdf, 3);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], std::string("Customer Name: ") + script.customer);
        EXPECT_EQ(lines[2], std::string("Surveyor Name: ") + script.surveyor);
        const bool rightToLeft =
            std::string(script.name) == "Arabic" || std::string(script.name) == "Hebrew";
        if (!rightToLeft) {
            const std::string title =
                std::string("Survey Report for ") + script.customer + " (" + script.place + ")";
            EXPECT_EQ(lines[0], title);
        }
        ds::test::runTool("qpdf", {"--check", ds::test::pathArgument(pdf)});
    }
}

TEST_F(ReportScripts, EachCellLooksAsTheToolkitLaysTheTextOut) {
    for (const Script& script : scripts()) {
        SCOPED_TRACE(script.name);
        const fs::path pdf = write(recordFor(script));
        const QImage page = renderPage(pdf, 3, dir.path());
        ASSERT_FALSE(page.isNull());
        const QString label = QStringLiteral("Customer Name: ");
        const QString name = QString::fromUtf8(script.customer);
        const QStringList families = {"Liberation Serif", script.serifFace};
        QFont labelFont("Liberation Serif");
        labelFont.setPixelSize(12);
        labelFont.setBold(true);
        const int nameLeft = static_cast<int>(
            21.0 * kPxPerMm + QFontMetricsF(labelFont).horizontalAdvance(label) * kDpi / 72.0);
        const QImage right = drawnByQt(label, name, families, page.size(), 40);
        const double difference = cellDifference(page, right, 40, nameLeft);
        EXPECT_LT(difference, 0.25);
        // The same characters set one by one without shaping, or in the reverse order, look
        // different: the comparison tells a wrongly shaped
        // word from the right one.
        QString reversed;
        for (auto c = name.crbegin(); c != name.crend(); ++c)
            reversed += *c;
        const QImage wrong = script.wrong == Script::Unshaped
                                 ? drawnByQt(label, name, families, page.size(), 40, true)
                                 : drawnByQt(label, reversed, families, page.size(), 40);
        const double wrongDifference = cellDifference(page, wrong, 40, nameLeft);
        EXPECT_GT(wrongDifference, 0.35) << difference;
    }
}

// The characters of a line but its spaces, sorted: what is left when a reader places a
// right-to-left run's neighbours by its own rule.
std::u32string charactersOf(const std::string& line) {
    std::u32string found = QString::fromStdString(line).remove(' ').toStdU32String();
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(ReportScripts, MixedDirectionsReadAndLookRight) {
    ds::SurveyRecord record = ds::test::sampleRecord();
    record.SurveyorName = "محمد علي 42 Ahmed"; // Customer Name: Arabic, digits and Latin
    record.CustomerName = "முருகன் செல்வம்";      // Surveyor Name: Tamil
    record.placeName = "Chennai 600001";
    const fs::path pdf = write(record);
    const auto lines = pageText(pdf, 3);
    ASSERT_GE(lines.size(), 3u);
    // poppler joins words into a line by position (it prints the title's two spaces as one).
    EXPECT_EQ(lines[0], "Survey Report for محمد علي 42 Ahmed (Chennai 600001)");
    EXPECT_EQ(lines[1], "Customer Name: محمد علي 42 Ahmed");
    EXPECT_EQ(lines[2], "Surveyor Name: முருகன் செல்வம்");

    // What shows is the bidirectional order: the Arabic run right to left, then 42 and the
    // Latin name; the same characters in typed order from left to right look different.
    const QImage page = renderPage(pdf, 3, dir.path());
    const QStringList families = {"Liberation Serif", "Noto Naskh Arabic"};
    const QString label = "Customer Name: ";
    QFont labelFont("Liberation Serif");
    labelFont.setPixelSize(12);
    labelFont.setBold(true);
    const int nameLeft = static_cast<int>(
        21.0 * kPxPerMm + QFontMetricsF(labelFont).horizontalAdvance(label) * kDpi / 72.0);
    const QString name = QString::fromStdString(record.SurveyorName);
    EXPECT_LT(cellDifference(page, drawnByQt(label, name, families, page.size(), 40), 40, nameLeft),
              0.25);
    // U+202D LEFT-TO-RIGHT OVERRIDE: every character in typed order, left to right.
    EXPECT_GT(cellDifference(page,
                             drawnByQt(label, QChar(0x202D) + name, families, page.size(), 40), 40,
                             nameLeft),
              0.35);

    // Tamil with a Latin place.
    record.SurveyorName = "முருகன் செல்வம்";
    record.placeName = "Chennai";
    EXPECT_EQ(pageText(write(record), 3).at(0), "Survey Report for முருகன் செல்வம் (Chennai)");
}

// Right-to-left names mixed with digits, number punctuation, brackets and Latin come back from
// poppler's text extraction exactly as typed. mupdf keeps the text layer's own order; every
// character is there.
TEST_F(ReportScripts, MixedDirectionLinesComeBackFromPdftotextAsTyped) {
    struct Case {
        const char* customer;
        const char* surveyor;
        const char* place;
    };
    const std::vector<Case> cases = {
        {"محمد علي 42 Ahmed", "דוד כהן 7", "Chennai 600001"},
        {"فاطمة ٤٢ Zahra", "שרה לוי 2024 Tel Aviv", "الرياض 11564"},
        {"مُحَمَّد (Ahmed) 3", "אבי, דני 12", "תל אביב-יפו"},
        {"د. علي/5 ص.ب: 7", "שלום! מה? 100% 'ok'", "حي النور، جدة"},
        {"முருகன் செல்வம்", "राजेश कुमार 12", "Chennai"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        ds::SurveyRecord record = ds::test::sampleRecord();
        record.SurveyorName = c.customer;
        record.CustomerName = c.surveyor;
        record.placeName = c.place;
        const fs::path pdf = write(record);
        const std::vector<std::string> expected = {std::string("Survey Report for ") + c.customer +
                                                       " (" + c.place + ")",
                                                   std::string("Customer Name: ") + c.customer,
                                                   std::string("Surveyor Name: ") + c.surveyor};
        const auto lines = pageText(pdf, 3);
        ASSERT_GE(lines.size(), 3u);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(lines[i], expected[i]);

        const QString mupdf = withoutDirectionMarks(QString::fromStdString(ds::test::runTool(
            "mutool", {"draw", "-q", "-F", "txt", ds::test::pathArgument(pdf), "3"})));
        std::vector<std::string> mupdfLines;
        for (const QString& line : mupdf.split('\n', Qt::SkipEmptyParts))
            mupdfLines.push_back(line.toStdString());
        ASSERT_GE(mupdfLines.size(), 3u) << mupdf.toStdString();
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(charactersOf(mupdfLines[i]), charactersOf(expected[i])) << mupdfLines[i];
    }
}

TEST_F(ReportScripts, TheFileIsSoundForEveryReader) {
    ds::SurveyRecord record = ds::test::sampleRecord();
    record.SurveyorName = "राजेश कुमार 王小明";
    record.CustomerName = "דוד כהן";
    record.placeName = "சென்னை \U0001F600";
    const fs::path pdf = write(record);
    const QString file = ds::test::pathArgument(pdf);
    EXPECT_NE(
        ds::test::runTool("qpdf", {"--check", file}).find("No syntax or stream encoding errors"),
        std::string::npos);
    // mupdf, the second renderer, reads and rewrites it without a complaint and draws page 3.
    QProcess clean;
    clean.start("mutool", {"clean", "-s", file, ds::test::pathArgument(dir.path() / "clean.pdf")});
    ASSERT_TRUE(clean.waitForFinished(60000));
    EXPECT_EQ(clean.exitCode(), 0);
    EXPECT_EQ(clean.readAllStandardError().toStdString(), "");
    const std::string text = ds::test::runTool("mutool", {"draw", "-q", "-F", "txt", file, "3"});
    EXPECT_NE(text.find("Customer Name: "), std::string::npos) << text;
    EXPECT_NE(text.find("राजेश"), std::string::npos) << text;
    EXPECT_NE(text.find("王小明"), std::string::npos) << text;
    // poppler reads it without a word on stderr.
    QProcess poppler;
    poppler.start("pdftotext", {file, "-"});
    ASSERT_TRUE(poppler.waitForFinished(60000));
    EXPECT_EQ(poppler.readAllStandardError().toStdString(), "");
}

TEST(TextLayerCodes, EveryCharacterGetsATwoByteCodeThatGivesItBack) {
    ds::TextLayerCodes codes;
    const std::vector<std::pair<char32_t, char32_t>> cases = {
        {U'A', U'A'},      {0x0BAE, 0x0BAE}, // Tamil: its own code
        {0x1F600, 0xE000},                   // beyond the plane: a borrowed private-use code
        {0xE8C7, 0xE001},                    // typed private use: borrowed too, so nothing collides
        {0x1F600, 0xE000},                   // the same character, the same code
        {0x20000, 0xE002},                   // CJK Extension B
        {0x0001, 0xFFFD}, // a control character stands as the replacement character
    };
    for (const auto& [c, code] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(codes.codeFor(c), code);
        EXPECT_EQ(codes.toUnicode().at(code), std::u32string(1, c == 0x0001 ? 0xFFFD : c));
    }
    const std::string cmap = ds::toUnicodeCMap(codes.toUnicode());
    EXPECT_NE(cmap.find("<E000> <D83DDE00>\n"), std::string::npos) << cmap;
    EXPECT_NE(cmap.find("<E001> <E8C7>\n"), std::string::npos);
    EXPECT_NE(cmap.find("<E002> <D840DC00>\n"), std::string::npos);
    EXPECT_NE(cmap.find("<0BAE> <0BAE>\n"), std::string::npos);
}

} // namespace
