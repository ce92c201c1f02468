// "Export map…" of the Surveys window: asks where to save, then writes the surveys shown through
// `depthsurvey-archive export-map` in a process of its own. GDAL and the hundred libraries it
// loads stay out of the window (whose start-up and scans never need them), and the window stays
// live however many surveys are written.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class QFileDialog;
class QProcess;
class QWidget;

namespace ds {

// The file name as the export is to write it: kept when its extension names a map format, else
// given the extension of the chosen filter ("GeoJSON (*.geojson)" gives "….geojson").
QString mapFileWithExtension(const QString& file, const QString& chosenFilter);

// depthsurvey-archive beside the running program, else beside it in the build tree, else on PATH.
QString archiveProgram();

class SurveyMapExport final : public QObject {
    Q_OBJECT
public:
    explicit SurveyMapExport(QWidget* window);
    ~SurveyMapExport() override;

    // The surveys ids of the archive in archiveFolder, in their order.
    struct Surveys {
        QString archiveFolder;
        std::vector<std::int64_t> ids;
    };

    // Opens the save dialog over the window; once a file is chosen, exports the surveys. The
    // dialog asks before an existing file is replaced.
    void chooseFileAndExport(Surveys surveys);

    // Exports the surveys into file, replacing a file there only with replace set; the outcome
    // comes as finished().
    void exportTo(const QString& file, const Surveys& surveys, bool replace);

    bool isRunning() const;

    // The program that writes the map; archiveProgram() unless set.
    QString program;

    // The save dialog while it is open, for tests.
    QFileDialog* dialog() const { return dialog_; }

signals:
    void started(const QString& line);
    // One line for the window: what was written, or why nothing was.
    void finished(const QString& line, bool failed);

private:
    void done(int exitCode, bool crashed);

    QWidget* window_;
    QFileDialog* dialog_ = nullptr;
    QProcess* process_ = nullptr;
    QString file_;
    bool failedToStart_ = false;
};

} // namespace ds
