#include "ui/SurveyMapExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ds {

namespace {

const QString kProgramName = QStringLiteral("depthsurvey-archive");
const QString kLinePrefix = QStringLiteral("depthsurvey-archive: ");

struct MapFormat {
    const char* filter;
    const char* extension;
};

// The formats export-map writes; the extension decides, as on the command line.
constexpr MapFormat kFormats[] = {
    {"GeoPackage (*.gpkg)", "gpkg"},
    {"GeoJSON (*.geojson)", "geojson"},
    {"KML for Google Earth (*.kml)", "kml"},
};

QStringList nameFilters() {
    QStringList filters;
    for (const auto& format : kFormats)
        filters << QString::fromLatin1(format.filter);
    return filters;
}

QString extensionOfFilter(const QString& filter) {
    for (const auto& format : kFormats)
        if (filter == QLatin1String(format.filter))
            return QString::fromLatin1(format.extension);
    return QString::fromLatin1(kFormats[0].extension);
}

// The program's lines on standard error, without its name.
QStringList messageLines(const QByteArray& bytes) {
    QStringList lines;
    for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(kLinePrefix))
            line.remove(0, kLinePrefix.size());
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

QString mapFileWithExtension(const QString& file, const QString& chosenFilter) {
    const QString suffix = QFileInfo(file).suffix();
    for (const auto& format : kFormats)
        if (suffix.compare(QLatin1String(format.extension), Qt::CaseInsensitive) == 0)
            return file;
    return file + QLatin1Char('.') + extensionOfFilter(chosenFilter);
}

QString archiveProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    // Installed, the programs share a folder; in the build tree the tools have their own.
    for (const QString& candidate : {here.filePath(kProgramName),
                                     here.filePath(QStringLiteral("../../tools/") + kProgramName)})
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    const QString onPath = QStandardPaths::findExecutable(kProgramName);
    return onPath.isEmpty() ? kProgramName : onPath;
}

SurveyMapExport::SurveyMapExport(QWidget* window) : QObject(window), window_(window) {}

SurveyMapExport::~SurveyMapExport() {
    // A map half written is worth less than a moment's wait when the program ends.
    if (process_) {
        process_->disconnect(this);
        process_->closeWriteChannel();
        if (!process_->waitForFinished(60 * 1000))
            process_->kill();
    }
}

bool SurveyMapExport::isRunning() const {
    return process_ != nullptr;
}

void SurveyMapExport::chooseFileAndExport(Surveys surveys) {
    if (isRunning()) {
        emit finished(QStringLiteral("A map is still being exported: wait until it is written"),
                      true);
        return;
    }
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new QFileDialog(window_, QStringLiteral("Export map"));
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setAcceptMode(QFileDialog::AcceptSave);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setNameFilters(nameFilters());
    // A name typed without an extension gets the chosen format's; the dialog then asks before
    // replacing that file.
    dialog_->setDefaultSuffix(extensionOfFilter(dialog_->selectedNameFilter()));
    connect(dialog_, &QFileDialog::filterSelected, dialog_, [dialog = dialog_](const QString& f) {
        dialog->setDefaultSuffix(extensionOfFilter(f));
    });
    dialog_->selectFile(QStringLiteral("surveys.") +
                        extensionOfFilter(dialog_->selectedNameFilter()));
    connect(dialog_, &QFileDialog::fileSelected, this,
            [this, dialog = dialog_, surveys = std::move(surveys)](const QString& chosen) {
                const QString file = mapFileWithExtension(chosen, dialog->selectedNameFilter());
                // The dialog asked about the name it gave; a name the export extended may
                // hold a file nobody agreed to replace.
                exportTo(file, surveys, file == chosen);
            });
    // Closed is gone for this window, though Qt deletes the dialog a moment later.
    connect(dialog_, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

void SurveyMapExport::exportTo(const QString& file, const Surveys& surveys, bool replace) {
    if (isRunning()) {
        emit finished(QStringLiteral("A map is still being exported: wait until it is written"),
                      true);
        return;
    }
    file_ = file;
    failedToStart_ = false;
    process_ = new QProcess(this);
    process_->setProgram(program.isEmpty() ? archiveProgram() : program);
    QStringList arguments{QStringLiteral("export-map"), file, QStringLiteral("--ids-from-stdin")};
    if (replace)
        arguments << QStringLiteral("--force");
    process_->setArguments(arguments);
    // The archive the window shows, whatever the program would find on its own.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEPTHSURVEY_ARCHIVE_DIR"), surveys.archiveFolder);
    process_->setProcessEnvironment(environment);
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        done(exitCode, status == QProcess::CrashExit);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart_ = true;
            done(-1, false);
        }
    });
    QByteArray numbers;
    for (const auto id : surveys.ids)
        numbers += QByteArray::number(static_cast<qlonglong>(id)) + '\n';
    const auto count = static_cast<qsizetype>(surveys.ids.size());
    emit started(QStringLiteral("Exporting %1 %2 to %3\u2026")
                     .arg(count)
                     .arg(count == 1 ? QStringLiteral("survey") : QStringLiteral("surveys"), file));
    process_->start();
    if (!process_)
        return; // it could not start, and said so
    process_->write(numbers);
    process_->closeWriteChannel();
}

void SurveyMapExport::done(int exitCode, bool crashed) {
    if (!process_)
        return;
    QProcess* process = process_;
    process_ = nullptr;
    process->deleteLater();
    const QStringList notes = messageLines(process->readAllStandardError());
    const QString program = process->program();
    if (failedToStart_) {
        emit finished(QStringLiteral("Map not exported: %1 could not be started").arg(program),
                      true);
        return;
    }
    if (crashed || exitCode != 0) {
        emit finished(QStringLiteral("Map not exported: %1")
                          .arg(notes.isEmpty() ? QStringLiteral("%1 ended with status %2")
                                                     .arg(kProgramName)
                                                     .arg(crashed ? -1 : exitCode)
                                               : notes.front()),
                      true);
        return;
    }
    QString line = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    if (line.isEmpty())
        line = QStringLiteral("Map written to %1").arg(file_);
    // Surveys whose position is no place on the globe are left out, each with a note.
    if (notes.size() == 1)
        line += QStringLiteral("; ") + notes.front();
    else if (notes.size() > 1)
        line += QStringLiteral("; %1 surveys left out: their position is not on the globe")
                    .arg(notes.size());
    emit finished(line, false);
}

} // namespace ds
