/*
 * Builds one line edit per catalogue entry and, on OK, carries the texts back in two passes: plain
 * settings first, through one copy for the ini file and one for the running program, then typed
 * secrets into the secret store. A field whose value comes from the environment is read-only, and
 * both passes rely on that flag. A CommandFailure in either pass appears in the problem label and
 * keeps the dialog open.
 */
#include "app/SettingsDialog.h"

#include "core/CommandFailure.h"
#include "core/NumberParse.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

namespace ds {

namespace {

QString secretPlaceholder(const SecretLookup& lookup) {
    switch (lookup.status) {
    case SecretLookup::Status::Found:
        return QStringLiteral("stored in the keyring — type to replace");
    case SecretLookup::Status::Missing:
        return QStringLiteral("not stored — type to store in the keyring");
    case SecretLookup::Status::Unavailable:
        // Leaves the switch so that the return below also covers a status outside the listed ones.
        break;
    }
    return QStringLiteral("keyring unavailable");
}

// A catalogue entry with no text member is taken to be smtpPort, the one number handled here;
// assign() makes the same assumption in the other direction.
std::string currentText(const Settings& settings, const SettingInfo& info) {
    return info.text ? settings.*info.text : std::to_string(settings.smtpPort);
}

// Checked before narrowing to int: "65535" is accepted, while "0", "65536" and text that is no
// whole number throw.
int parsePort(const std::string& text) {
    const auto value = parseWholeNumber(text);
    const auto* number = std::get_if<std::int64_t>(&value);
    if (!number || *number < 1 || *number > 65535)
        throw CommandFailure("smtpPort must be a port number from 1 to 65535");
    return static_cast<int>(*number);
}

void assign(Settings& settings, const SettingInfo& info, const std::string& text) {
    if (info.text)
        settings.*info.text = text;
    else
        settings.smtpPort = parsePort(text);
}

} // namespace

SettingsDialog::SettingsDialog(Settings& settings, SecretStore& secrets, std::string iniPath,
                               QWidget* parent, EnvironmentLookup env)
    : QDialog(parent), settings_(settings), secrets_(secrets), iniPath_(std::move(iniPath)),
      env_(std::move(env)) {
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QStringLiteral("Saved to %1; passwords and keys go to the keyring.")
                                 .arg(QString::fromStdString(iniPath_)),
                             this);
    where->setWordWrap(true);
    layout->addWidget(where);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const auto& info : settingCatalogue()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(info.name));
        const bool fromEnvironment = env_(info.environment).has_value();
        if (info.secret) {
            // The secret's text never comes back into the form; only whether one is stored.
            edit->setEchoMode(QLineEdit::Password);
            edit->setPlaceholderText(fromEnvironment ? QStringLiteral("set in the environment")
                                                     : secretPlaceholder(secrets_.read(info.name)));
        } else {
            edit->setText(QString::fromStdString(currentText(settings_, info)));
            // setText leaves the cursor at the end, which would scroll a long value so that its
            // beginning is hidden.
            edit->setCursorPosition(0);
        }
        // The form row takes a single widget: the bare edit, or a container holding the edit and
        // its "from ..." label.
        QWidget* field = edit;
        if (fromEnvironment) {
            // More than display: save() recognises an environment value by this flag alone.
            edit->setReadOnly(true);
            field = new QWidget(this);
            auto* row = new QHBoxLayout(field);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(edit, 1);
            row->addWidget(new QLabel(QStringLiteral("from %1").arg(info.environment), field));
        }
        form->addRow(QString::fromLatin1(info.name), field);
        // Maps to the edit itself even when a container fills the row, because save() reads and
        // clears the edit.
        edits_[info.name] = edit;
    }

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
}

QString SettingsDialog::problem() const {
    return problem_->text();
}

// Closes the dialog only after a successful save; otherwise the typed texts stay for correction.
void SettingsDialog::accept() {
    if (save())
        QDialog::accept();
}

// Prefers what the ini file already holds and falls back to the built-in default of a fresh
// Settings, never to the running value.
std::string SettingsDialog::iniValue(const SettingInfo& info) const {
    // A value from the environment belongs to this run only; the file keeps its own.
    const QSettings ini(QString::fromStdString(iniPath_), QSettings::IniFormat);
    const auto stored = ini.value(QString::fromLatin1(info.name));
    if (stored.isValid())
        return stored.toString().toStdString();
    return currentText(Settings{}, info);
}

bool SettingsDialog::save() {
    problem_->clear();
    try {
        // The two copies differ only where the environment rules. With 2525 from the environment
        // and 587 in the file, `forFile` gets 587 and `live` keeps 2525. Working on copies also
        // means that a bad port throws before the file or the running settings change.
        Settings forFile = settings_;
        Settings live = settings_;
        for (const auto& info : settingCatalogue()) {
            if (info.secret)
                continue;
            const QLineEdit* edit = edits_.at(info.name);
            if (edit->isReadOnly()) {
                assign(forFile, info, iniValue(info));
                continue;
            }
            const auto text = edit->text().toStdString();
            assign(forFile, info, text);
            assign(live, info, text);
        }
        // The file comes first: if saving throws, the running settings keep their old values.
        saveSettings(forFile, iniPath_);
        settings_ = live;

        for (const auto& info : settingCatalogue()) {
            QLineEdit* edit = edits_.at(info.name);
            // An empty secret field means "leave as it is", since the stored text is never shown;
            // a secret therefore cannot be erased by blanking its field.
            if (!info.secret || edit->isReadOnly() || edit->text().isEmpty())
                continue;
            const auto secret = edit->text().toStdString();
            secrets_.write(info.name, secret);
            // Set only after the store has accepted the secret, so a failed write leaves the
            // running value unchanged.
            settings_.*info.text = secret;
            // Emptying the field keeps a second OK, after a later secret has failed, from writing
            // this one again.
            edit->clear();
            edit->setPlaceholderText(secretPlaceholder({SecretLookup::Status::Found, {}, {}}));
        }
    } catch (const CommandFailure& failure) {
        problem_->setText(QString::fromStdString(failure.what()));
        return false;
    }
    return true;
}

} // namespace ds
