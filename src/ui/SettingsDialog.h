// The operator's settings form: every setting in one place, secrets kept in the keyring and
// shown only as stored or not, the plain settings the operator changes saved to the INI file.
#pragma once

#include "core/Settings.h"
#include "platform/secrets/SecretStore.h"

#include <QDialog>
#include <map>
#include <string>

class QLabel;

namespace ds {

class SettingField;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(Settings& settings, SecretStore& secrets, std::string iniPath,
                   QWidget* parent = nullptr, EnvironmentLookup env = processEnvironment());

    // One line: at opening, the values that were refused; after OK, what a failed save stored
    // and what it did not. Empty after a good save.
    QString problem() const;

public slots:
    void accept() override;

private:
    // Saves what the operator changed; false with the reason in the problem label when
    // something could not be stored. A refused value is named under its own field too, all of
    // them at once.
    bool save();
    void showRefusal(const std::string& name, const QString& reason);

    Settings& settings_;
    SecretStore& secrets_;
    std::string iniPath_;
    EnvironmentLookup env_;
    std::map<std::string, SettingField*> fields_; // by setting name
    std::map<std::string, QLabel*> refusals_;     // under each field: why its value was refused
    std::map<std::string, QString> shown_;        // plain settings' text as last shown or saved
    QLabel* problem_ = nullptr;
};

} // namespace ds
