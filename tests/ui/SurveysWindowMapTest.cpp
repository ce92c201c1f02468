// "Export map…" of the Surveys window, driven offscreen with clicks and keys: the save dialog,
// the real depthsurvey-archive writing the file, the file read back through GDAL.
#include "app/ModuleSettings.h"
#include "archive/SurveyArchive.h"
#include "checks/ArchiveCheck.h"
#include "core/Settings.h"
#include "platform/browser/BrowserLauncher.h"
#include "support/TempDir.h"
#include "ui/SurveyMapExport.h"
#include "ui/SurveysWindow.h"
#include "ui/WindowState.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>

namespace {

namespace fs = std::filesystem;

const QString kArchiveProgram = QStringLiteral(DS_BINARY_DIR "/tools/depthsurvey-archive");

struct MapPoint {
    std::int64_t survey = 0;
    double longitude = 0;
    double latitude = 0;
    std::string customer;
};

// The points of a map file as GDAL reads them, in the file's order.
std::vector<MapPoint> readMap(const fs::path& file) {
    GDALAllRegister();
    std::vector<MapPoint> points;
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset) {
        // ADD_FAILURE, because the ASSERT macros cannot be used in a function that returns a
        // value. The caller gets an empty vector, which its own size check then reports.
        ADD_FAILURE() << "GDAL cannot open " << file;
        return points;
    }
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    OGR_L_ResetReading(layer);
    // Each feature returned belongs to the caller and is destroyed at the end of the pass; null
    // ends the layer.
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        MapPoint point;
        // The geometry still belongs to the feature, so its numbers are copied out before the
        // destroy. X is the longitude and Y the latitude: survey 1 reads back as 80.25, 12.5.
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
            point.longitude = OGR_G_GetX(geometry, 0);
            point.latitude = OGR_G_GetY(geometry, 0);
        }
        point.survey = OGR_F_GetFieldAsInteger64(feature, OGR_F_GetFieldIndex(feature, "survey"));
        // GDAL's string lives no longer than the feature and may be overwritten by later calls;
        // the assignment to std::string makes the copy that is kept.
        point.customer = OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "customer"));
        points.push_back(point);
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return points;
}

ds::ArchivedSurvey survey(const std::string& customer, const std::string& place,
                          const std::string& latitude, const std::string& longitude) {
    ds::ArchivedSurvey s;
    // Filled by position, so the order of these values matters. The fields set below repeat some
    // of them with the same values.
    s.entries = {customer, "Sam", "300", "60", latitude, longitude, "office@example.test", place};
    s.customer = customer;
    s.surveyor = "Sam";
    s.place = place;
    s.latitude = latitude;
    s.longitude = longitude;
    s.recipient = "office@example.test";
    return s;
}

// Gives each test its own archive of four surveys, an empty folder for maps and a shown window
// over the archive. The helpers work on that one window: filterBy narrows the table,
// exportThroughDialog starts an export, and waitForExport has to follow before the file or the
// status line is read.
class SurveysWindowMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A sort order saved by an earlier window would otherwise be taken over by this one.
        fs::remove(ds::windowStateFilePath().toStdString());
        settings.archiveDir = (dir.path() / "archive").string();
        ds::SurveyArchive archive(settings.archiveDir);
        // The order here gives the survey numbers the tests expect: Ann is 1, Bob 2, the third row
        // 3 and Dee 4. The third name carries an apostrophe, double quotes and non-ASCII letters
        // through the export program and into the map files.
        const std::tuple<const char*, const char*, const char*, const char*> surveys[] = {
            {"Ann", "North Well", "12.5", "80.25"},
            {"Bob", "South Pan", "-33.875", "151.2"},
            {"O'Brien \"D\xc3\xa9\" \xe5\x8c\x97\xe4\xba\xac", "North Ridge", "48.125", "2.375"},
            {"Dee", "East Field", "60.5", "-1.75"},
        };
        for (const auto& [customer, place, latitude, longitude] : surveys) {
            // Three characters keep the double quotes and non-ASCII letters out of the folder
            // name, and still differ for the four customers: work-Ann, work-Bob, work-O'B,
            // work-Dee.
            const auto work = dir.path() / ("work-" + std::string(customer).substr(0, 3));
            ds::test::writeWorkingFiles(work, customer);
            archive.add(survey(customer, place, latitude, longitude), work);
        }
        out = dir.path() / "maps";
        fs::create_directories(out);

        window = std::make_unique<ds::SurveysWindow>(settings, *opener);
        window->mapExport->program = kArchiveProgram;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void filterBy(const QString& text) {
        window->filter->clear();
        window->filter->setFocus();
        QTest::keyClicks(window->filter, text);
    }

    std::vector<std::int64_t> shownNumbers() const {
        std::vector<std::int64_t> shown;
        // The view's own model already has the sort and the filter applied, so this gives what the
        // operator sees and not what the archive holds.
        const auto* model = window->table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.push_back(model->index(row, 0).data().toLongLong());
        return shown;
    }

    // Clicks "Export map…", picks `filter` in the save dialog with the keys, types `name` and
    // presses Enter. Answers the question about replacing a file with `replace`, and checks that
    // the dialog asks exactly when `replace` is given.
    void exportThroughDialog(const QString& filter, const QString& name,
                             std::optional<QMessageBox::StandardButton> replace = std::nullopt) {
        QTest::mouseClick(window->exportMapButton, Qt::LeftButton);
        QFileDialog* dialog = window->mapExport->dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The bare name typed below is taken relative to this folder: wells becomes wells.gpkg in
        // it with the GeoPackage filter.
        dialog->setDirectory(QString::fromStdString(out.string()));
        // The object names belong to Qt's own dialog widgets; a native dialog of the platform has
        // no such children to find.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        const int index = types->findText(filter);
        ASSERT_GE(index, 0) << filter.toStdString();
        // Picked with the keys, as an operator would.
        types->setFocus();
        // Home goes to the first entry whatever was chosen before, so as many presses of Down as
        // the index end on the wanted one: index 2 takes two.
        QTest::keyClick(types, Qt::Key_Home);
        for (int step = 0; step < index; ++step)
            QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(dialog->selectedNameFilter(), filter);
        auto* nameEntry = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameEntry, nullptr);
        nameEntry->clear();
        QTest::keyClicks(nameEntry, name);
        bool asked = false;
        // The question about replacing runs its own event loop inside the Return key press, so no
        // statement after that press can answer it. The timer ticks within that loop and does. An
        // unexpected question gets No, which lets the test fail on the check of asked instead of
        // hanging.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->button(replace.value_or(QMessageBox::No))->click();
            }
        });
        answer.start(20);
        QTest::keyClick(nameEntry, Qt::Key_Return);
        answer.stop();
        EXPECT_EQ(asked, replace.has_value());
    }

    // Waits for the export's line in the window.
    void waitForExport() {
        // qWaitFor keeps handling events, so that the end of the program can reach the window. It
        // returns at once if nothing runs, and gives up after 60 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->mapExport->isRunning(); }, 60000));
    }

    // Members are destroyed in reverse order: the window goes before the settings and the opener
    // it was built with, and the temporary folder goes last.
    ds::test::TempDir dir;
    std::unique_ptr<ds::BrowserLauncher> opener = ds::makeBrowserLauncher(ds::browserSettings());
    ds::Settings settings;
    fs::path out;
    std::unique_ptr<ds::SurveysWindow> window;
};

// Two rows are easy to get wrong: .2026 is no map extension, so .gpkg is added after it, while
// .GPKG counts in capitals too and stays, though the GeoJSON filter is chosen.
TEST(MapFileName, TheExtensionDecidesAndAMissingOneComesFromTheFilter) {
    const struct {
        const char* typed;
        const char* filter;
        const char* file;
    } cases[] = {
        {"/m/surveys", "GeoJSON (*.geojson)", "/m/surveys.geojson"},
        {"/m/surveys", "KML for Google Earth (*.kml)", "/m/surveys.kml"},
        {"/m/surveys", "GeoPackage (*.gpkg)", "/m/surveys.gpkg"},
        {"/m/surveys.kml", "GeoPackage (*.gpkg)", "/m/surveys.kml"},
        {"/m/Surveys.GPKG", "GeoJSON (*.geojson)", "/m/Surveys.GPKG"},
        {"/m/wells.2026", "GeoPackage (*.gpkg)", "/m/wells.2026.gpkg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds::mapFileWithExtension(QString::fromUtf8(c.typed), QString::fromUtf8(c.filter)),
                  QString::fromUtf8(c.file))
            << c.typed << " with " << c.filter;
}

TEST_F(SurveysWindowMapTest, ExportsExactlyTheShownSurveysInTheShownOrder) {
    // Ascending by number, filtered to the two northern places.
    window->table->sortByColumn(0, Qt::AscendingOrder);
    filterBy(QStringLiteral("north"));
    ASSERT_EQ(shownNumbers(), (std::vector<std::int64_t>{1, 3}));

    const struct {
        const char* filter;
        const char* typed;
        const char* file;
    } formats[] = {
        {"GeoPackage (*.gpkg)", "wells", "wells.gpkg"},
        {"GeoJSON (*.geojson)", "wells", "wells.geojson"},
        {"KML for Google Earth (*.kml)", "wells", "wells.kml"},
        {"GeoPackage (*.gpkg)", "office.geojson", "office.geojson"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        exportThroughDialog(QString::fromUtf8(f.filter), QString::fromUtf8(f.typed));
        waitForExport();
        const auto file = out / f.file;
        EXPECT_EQ(window->status->text().toStdString(), "2 surveys written to " + file.string());
        const auto points = readMap(file);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].survey, 1);
        EXPECT_EQ(points[0].customer, "Ann");
        // The coordinates compared here are exact in binary (12.5, 80.25, 48.125, 2.375), so a
        // trip through the text of GeoJSON or KML need not lose anything.
        EXPECT_DOUBLE_EQ(points[0].latitude, 12.5);
        EXPECT_DOUBLE_EQ(points[0].longitude, 80.25);
        EXPECT_EQ(points[1].survey, 3);
        EXPECT_EQ(points[1].customer, "O'Brien \"D\xc3\xa9\" \xe5\x8c\x97\xe4\xba\xac");
        EXPECT_DOUBLE_EQ(points[1].latitude, 48.125);
        EXPECT_DOUBLE_EQ(points[1].longitude, 2.375);
    }

    // The other way round, and another filter: the file follows what the table shows.
    window->table->sortByColumn(0, Qt::DescendingOrder);
    filterBy(QStringLiteral("th"));
    const auto shown = shownNumbers();
    ASSERT_EQ(shown, (std::vector<std::int64_t>{3, 2, 1}));
    // The file is there: the dialog asks, and only a yes replaces it.
    const auto before = readMap(out / "wells.gpkg");
    exportThroughDialog(QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("wells"),
                        QMessageBox::No);
    EXPECT_FALSE(window->mapExport->isRunning());
    // The old file has two points and a replacement would have three, so the count shows that No
    // left it alone.
    EXPECT_EQ(readMap(out / "wells.gpkg").size(), before.size());
    // Answering No may leave the save dialog open; it is closed so that the next click starts with
    // a fresh one.
    if (auto* open = window->mapExport->dialog())
        open->reject();
    exportThroughDialog(QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("wells"),
                        QMessageBox::Yes);
    waitForExport();
    std::vector<std::int64_t> written;
    for (const auto& point : readMap(out / "wells.gpkg"))
        written.push_back(point.survey);
    EXPECT_EQ(written, shown);
    EXPECT_EQ(window->status->text().toStdString(),
              "3 surveys written to " + (out / "wells.gpkg").string());
}

TEST_F(SurveysWindowMapTest, AFailureIsOneLineAndLeavesNoFile) {
    // The folder behaves as on a file system mounted read-only, for the export program only.
    const std::pair<const char*, QString> fault[] = {
        {"LD_PRELOAD", QStringLiteral(DS_FAULT_SHIM)},
        {"DS_FAULT_DIR", QString::fromStdString(fs::canonical(out).string())},
        {"DS_FAULT_MODE", QStringLiteral("readonly")},
        {"ASAN_OPTIONS",
         qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0")},
    };
    const QString asanBefore = qEnvironmentVariable("ASAN_OPTIONS");
    // The export program inherits these when it starts; the test process is already loaded, so
    // LD_PRELOAD does not change it. They stay set until waitForExport returns.
    // verify_asan_link_order=0 lets a program built with AddressSanitizer start although another
    // library is preloaded ahead of the sanitizer's runtime.
    for (const auto& [name, value] : fault)
        qputenv(name, value.toLocal8Bit());
    exportThroughDialog(QStringLiteral("GeoJSON (*.geojson)"), QStringLiteral("wells"));
    waitForExport();
    for (const auto& [name, value] : fault)
        qunsetenv(name);
    if (!asanBefore.isEmpty())
        qputenv("ASAN_OPTIONS", asanBefore.toLocal8Bit());

    const QString line = window->status->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Map not exported: "))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromStdString(out.string()))) << line.toStdString();
    EXPECT_TRUE(window->status->styleSheet().contains(QLatin1String("#b00000")));
    EXPECT_TRUE(fs::is_empty(out));

    // Nothing shown, nothing asked: one line says why.
    filterBy(QStringLiteral("nothing like it"));
    QTest::mouseClick(window->exportMapButton, Qt::LeftButton);
    EXPECT_EQ(window->mapExport->dialog(), nullptr);
    EXPECT_EQ(window->status->text(), QStringLiteral("No surveys shown: nothing to put on a map"));

    // A program that is not there is one line too.
    filterBy(QString());
    // The full list is back by now; an empty one would stop the click before any program is
    // started.
    window->mapExport->program = QString::fromStdString((dir.path() / "no-such-program").string());
    exportThroughDialog(QStringLiteral("GeoJSON (*.geojson)"), QStringLiteral("wells"));
    waitForExport();
    EXPECT_EQ(window->status->text().toStdString(),
              "Map not exported: " + (dir.path() / "no-such-program").string() +
                  " could not be started");
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
