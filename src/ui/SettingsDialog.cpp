#include "ui/SettingsDialog.h"

#include "core/CommandFailure.h"
#include "ui/PlainToolTip.h"
#include "ui/SettingFields.h"
#include "ui/SettingLabels.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cctype>
#include <vector>

namespace ds {

namespace {

QString secretPlaceholder(const SecretLookup& lookup) {
    switch (lookup.status) {
    case SecretLookup::Status::Found:
        return QStringLiteral("stored in the keyring — type to replace");
    case SecretLookup::Status::Missing:
        return QStringLiteral("not stored — type to store in the keyring");
    case SecretLookup::Status::Unavailable:
        break;
    }
    return QStringLiteral("keyring unavailable");
}

// What the field opens with. A refused value is shown as it stood where the widget can show it
// apart from a value (a spin box, a choice); a line stays empty with a note instead.
QString currentText(const Settings& settings, const SettingInfo& info) {
    if (settings.refused.count(info.name)) {
        const auto text = settings.refusedText.find(info.name);
        const bool apart =
            info.kind == SettingKind::WholeNumber || info.kind == SettingKind::Choice;
        return apart && text != settings.refusedText.end() ? QString::fromStdString(text->second)
                                                           : QString();
    }
    return QString::fromStdString(info.text ? settings.*info.text
                                            : std::to_string(settings.smtpPort));
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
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
    where->setObjectName(QStringLiteral("settingsFile"));
    // Paths, values and reasons are shown as they are, never read as markup.
    where->setTextFormat(Qt::PlainText);
    where->setWordWrap(true);
    layout->addWidget(where);

    // The fields scroll when the screen is too low for all of them (a laptop at twice the
    // scale), rather than being squeezed until a refusal's wrapped lines are cut off.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget(scroll);
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    std::vector<std::string> refusals;
    for (const auto& info : settingCatalogue()) {
        const QString opening = info.secret ? QString() : currentText(settings_, info);
        SettingField* edit = info.secret ? new LineSettingField(info, {}, this)
                                         : makeSettingField(info, opening, this);
        const QString about = plainToolTip(settingToolTipText(info));
        edit->editor()->setToolTip(about);
        const bool fromEnvironment = env_(info.environment).has_value();
        // A value read but not of the setting's kind: shown as it stands and named at once, so
        // the operator hears of it before a command trips over it.
        std::string misfit;
        if (info.secret) {
            // The secret's text never comes back into the form; only whether one is stored.
            auto* line = static_cast<LineSettingField*>(edit)->line();
            line->setEchoMode(QLineEdit::Password);
            line->setPlaceholderText(fromEnvironment ? QStringLiteral("set in the environment")
                                                     : secretPlaceholder(secrets_.read(info.name)));
        } else {
            shown_[info.name] = opening;
            if (const auto refused = settings_.refused.find(info.name);
                refused != settings_.refused.end()) {
                // Left alone, the file keeps its text for this key: it was not read, so it is
                // not written over either.
                if (auto* line = edit->findChild<QLineEdit*>(QString::fromLatin1(info.name)))
                    line->setPlaceholderText(
                        fromEnvironment ? QStringLiteral("not read")
                                        : QStringLiteral("not read — type a value to replace it"));
                edit->editor()->setToolTip(plainToolTip(QString::fromStdString(refused->second)));
                refusals.push_back(refused->second);
            } else {
                misfit = settingKindProblem(info, opening.toStdString());
                if (!misfit.empty())
                    refusals.push_back(misfit);
            }
        }
        // The field; under it where a value from the environment comes from, and the reason a
        // value was refused, when it is. Below rather than beside, so the fields line up.
        auto* cell = new QWidget(this);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(edit);
        if (fromEnvironment) {
            edit->setReadOnly(true);
            auto* origin = new QLabel(
                QStringLiteral("from %1, for this run only").arg(info.environment), cell);
            origin->setObjectName(QString::fromLatin1(info.name) + QStringLiteral("Origin"));
            origin->setEnabled(false); // the palette's quieter text
            column->addWidget(origin);
        }
        auto* refusal = new QLabel(cell);
        refusal->setObjectName(QString::fromLatin1(info.name) + QStringLiteral("Refusal"));
        refusal->setTextFormat(Qt::PlainText);
        refusal->setStyleSheet(QStringLiteral("color: red"));
        refusal->setWordWrap(true);
        refusal->hide();
        column->addWidget(refusal);
        auto* label = new QLabel(settingLabel(info), this);
        label->setToolTip(about);
        label->setBuddy(edit->editor());
        form->addRow(label, cell);
        fields_[info.name] = edit;
        refusals_[info.name] = refusal;
        if (const auto refused = settings_.refused.find(info.name);
            refused != settings_.refused.end())
            showRefusal(info.name, QString::fromStdString(refused->second));
        else if (!misfit.empty())
            showRefusal(info.name, QString::fromStdString(misfit));
    }

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet(QStringLiteral("color: red"));
    problem_->setWordWrap(true);
    problem_->setText(QString::fromStdString(joined(refusals, "; ")));
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);

    scroll->setWidget(fields);
    // As large as the fields want, within the screen.
    const QSize wanted = fields->sizeHint();
    scroll->setMinimumWidth(wanted.width() + scroll->verticalScrollBar()->sizeHint().width());
    const int others = layout->sizeHint().height() - scroll->sizeHint().height();
    const int room = screen() ? screen()->availableGeometry().height() * 9 / 10 : wanted.height();
    resize(sizeHint().width(),
           std::max(minimumSizeHint().height(), std::min(wanted.height() + others, room)));
}

QString SettingsDialog::problem() const {
    return problem_->text();
}

void SettingsDialog::accept() {
    if (save())
        QDialog::accept();
}

void SettingsDialog::showRefusal(const std::string& name, const QString& reason) {
    QLabel* label = refusals_.at(name);
    label->setText(reason);
    label->setVisible(!reason.isEmpty());
}

bool SettingsDialog::save() {
    problem_->clear();
    Settings live = settings_;
    std::map<std::string, std::string> changed;
    std::vector<std::string> changedNames;
    std::vector<std::string> refused;
    for (const auto& info : settingCatalogue()) {
        const SettingField* edit = fields_.at(info.name);
        // A value found unfit at opening stays named while it stays.
        if (info.secret || edit->isReadOnly() || edit->text() != shown_.at(info.name))
            showRefusal(info.name, {});
        // Only what the operator changed is written: values from the system file, the
        // built-in defaults and refused values stay where they are.
        if (info.secret || edit->isReadOnly() || edit->text() == shown_.at(info.name))
            continue;
        const auto text = edit->text().toStdString();
        std::string reason;
        try {
            assignSetting(live, info, text);
            // Every scan would otherwise warn of it, long after it was typed.
            reason = settingKindProblem(info, text);
        } catch (const CommandFailure& failure) {
            reason = failure.what();
        }
        if (!reason.empty()) {
            showRefusal(info.name, QString::fromStdString(reason));
            refused.push_back(reason);
            continue;
        }
        live.refused.erase(info.name);
        live.refusedText.erase(info.name);
        changed[info.name] = text;
        changedNames.push_back(info.name);
    }
    if (!refused.empty()) {
        problem_->setText(QString::fromStdString(joined(refused, "; ")) +
                          QStringLiteral("; nothing was saved"));
        return false;
    }
    try {
        saveSettings(changed, iniPath_);
    } catch (const CommandFailure& failure) {
        problem_->setText(QString::fromStdString(failure.what()) +
                          QStringLiteral("; nothing was saved"));
        return false;
    }
    settings_ = live;
    for (const auto& name : changedNames)
        shown_[name] = fields_.at(name)->text();

    std::vector<std::string> stored;
    std::vector<std::string> failures;
    for (const auto& info : settingCatalogue()) {
        if (!info.secret)
            continue;
        QLineEdit* edit = static_cast<LineSettingField*>(fields_.at(info.name))->line();
        if (edit->isReadOnly() || edit->text().isEmpty())
            continue;
        const auto secret = edit->text().toStdString();
        try {
            secrets_.write(info.name, secret);
        } catch (const CommandFailure& failure) {
            failures.push_back(failure.what()); // the typed text stays for another try
            continue;
        }
        stored.push_back(info.name);
        settings_.*info.text = secret;
        edit->clear();
        edit->setPlaceholderText(secretPlaceholder({SecretLookup::Status::Found, {}, {}}));
    }
    if (failures.empty())
        return true;

    std::vector<std::string> report;
    if (!changedNames.empty())
        report.push_back("saved to the settings file: " + joined(changedNames, ", "));
    if (!stored.empty())
        report.push_back("stored in the keyring: " + joined(stored, ", "));
    if (!report.empty())
        report.front().front() = static_cast<char>(std::toupper(report.front().front()));
    report.insert(report.end(), failures.begin(), failures.end());
    problem_->setText(QString::fromStdString(joined(report, "; ")));
    return false;
}

} // namespace ds
