// The operator's settings form: every setting in one place, secrets kept in the keyring and
// shown only as stored or not, the rest saved to the INI file.
#pragma once

#include "core/Settings.h"
#include "platform/secrets/SecretStore.h"

#include <QDialog>
#include <map>
#include <string>

class QLabel;
class QLineEdit;

namespace ds {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(Settings& settings, SecretStore& secrets, std::string iniPath,
                   QWidget* parent = nullptr, EnvironmentLookup env = processEnvironment());

    // The one-line report of the last failed save; empty after a good one.
    QString problem() const;

public slots:
    void accept() override;

private:
    // Saves; false with the reason in the problem label when something could not be stored.
    bool save();
    std::string iniValue(const SettingInfo& info) const;

    Settings& settings_;
    SecretStore& secrets_;
    std::string iniPath_;
    EnvironmentLookup env_;
    std::map<std::string, QLineEdit*> edits_; // by setting name
    QLabel* problem_ = nullptr;
};

} // namespace ds
