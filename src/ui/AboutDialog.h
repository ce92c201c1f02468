// "About Depth Survey": the version, the licence, and the settings file and archive folder this
// run uses, each with a button that opens it.
#pragma once

#include <QDialog>

class QGridLayout;
class QLabel;

namespace ds {

class BrowserLauncher;

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& settingsFile, const QString& archiveFolder, BrowserLauncher& browser,
                QWidget* parent = nullptr);

    // One line when a button could not open its file or folder; empty otherwise.
    QString problem() const;

private:
    void addPlace(QGridLayout& grid, int row, const QString& caption, const QString& path,
                  const QString& buttonName);

    BrowserLauncher& browser_;
    QLabel* problem_;
};

} // namespace ds
