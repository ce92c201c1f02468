#include "ui/SettingsDialog.h"

#include "support/FakeEnvironment.h"
#include "support/FakeSecretStore.h"
#include "support/ShownText.h"
#include "support/TempDir.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ds::test::environmentWith;

class SettingsDialogTest : public testing::Test {
protected:
    ds::test::TempDir work;
    std::string iniPath = (work.path() / "settings.ini").string();
    ds::Settings settings;
    ds::test::FakeSecretStore store;

    QLineEdit* edit(ds::SettingsDialog& dialog, const char* name) {
        auto* found = dialog.findChild<QLineEdit*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(ds::SettingsDialog& dialog, const char* name, const QString& text) {
        auto* field = edit(dialog, name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    void pressOk(ds::SettingsDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    std::string iniText() const {
        return std::filesystem::exists(iniPath) ? ds::test::readFile(iniPath) : std::string();
    }
};

TEST_F(SettingsDialogTest, SavesPlainSettingsToTheFileAndSecretsToTheKeyring) {
    store.secrets["unitKey"] = "stored-unit-key";
    settings.mailPassword = "old-password-in-memory";
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr,
                              environmentWith({{"DEPTHSURVEY_MAP_BASE", "http://127.0.0.1:7"}}));
    dialog.show();

    // Secrets are never shown, only whether one is stored.
    for (const char* secret : {"mailPassword", "unitKey"}) {
        EXPECT_EQ(edit(dialog, secret)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(edit(dialog, secret)->text().isEmpty()) << secret;
    }
    EXPECT_TRUE(edit(dialog, "unitKey")->placeholderText().startsWith("stored"));
    EXPECT_TRUE(edit(dialog, "mailPassword")->placeholderText().startsWith("not stored"));
    EXPECT_TRUE(edit(dialog, "mapBase")->isReadOnly()) << "a value from the environment";
    EXPECT_FALSE(edit(dialog, "smtpServer")->isReadOnly());

    type(dialog, "smtpServer", "mail.example.test");
    type(dialog, "smtpPort", "2525");
    type(dialog, "fromaddr", "surveyor@example.test");
    type(dialog, "mailPassword", "typed-Secret-9");
    pressOk(dialog);

    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    const QSettings ini(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_EQ(ini.value("smtpServer").toString(), "mail.example.test");
    EXPECT_EQ(ini.value("smtpPort").toInt(), 2525);
    EXPECT_EQ(ini.value("fromaddr").toString(), "surveyor@example.test");
    EXPECT_FALSE(ini.contains("mapBase"))
        << "the environment's value belongs to this run, not to the file";
    EXPECT_FALSE(ini.contains("unitAddress")) << "an unchanged value stays out of the file";
    EXPECT_FALSE(ini.contains("mailPassword"));
    EXPECT_FALSE(ini.contains("unitKey"));
    const auto text = iniText();
    for (const char* secret : {"typed-Secret-9", "stored-unit-key", "old-password-in-memory"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    EXPECT_EQ(store.secrets["mailPassword"], "typed-Secret-9");
    EXPECT_EQ(store.secrets["unitKey"], "stored-unit-key") << "an untouched secret stays";
    EXPECT_EQ(settings.smtpServer, "mail.example.test");
    EXPECT_EQ(settings.smtpPort, 2525);
    EXPECT_EQ(settings.mailPassword, "typed-Secret-9");
}

// Each field is captioned in words, with the setting's name, variable and meaning as the tooltip.
TEST_F(SettingsDialogTest, FieldsHaveHumanLabelsAndTheCataloguesSentenceAsTooltip) {
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    const std::pair<const char*, const char*> labels[] = {{"unitAddress", "Unit address"},
                                                          {"fromaddr", "Sender address"},
                                                          {"smtpServer", "SMTP server"},
                                                          {"smtpPort", "SMTP port"},
                                                          {"archiveKeep", "Surveys to keep"}};
    for (const auto& [name, text] : labels) {
        SCOPED_TRACE(name);
        QLabel* label = nullptr;
        for (int row = 0; row < form->rowCount(); ++row)
            if (auto* l =
                    qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
                l && l->buddy() == edit(dialog, name))
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), text);
        const auto* info = ds::findSetting(name);
        ASSERT_NE(info, nullptr);
        const std::string tip = ds::test::shownToolTip(label->toolTip()).toStdString();
        EXPECT_EQ(tip.rfind(std::string(name) + " (" + info->environment + "): ", 0), 0u) << tip;
        EXPECT_NE(tip.find(info->meaning), std::string::npos) << tip;
    }
}

// Every refused value is named at once, each under its own field; nothing is saved.
TEST_F(SettingsDialogTest, EveryRefusedValueIsShownUnderItsField) {
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    dialog.show();
    type(dialog, "smtpPort", "58x7");
    type(dialog, "archiveKeep", "-5");
    type(dialog, "fromaddr", "ann@example.org");
    pressOk(dialog);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    const auto refusal = [&](const char* name) {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name) + "Refusal");
        EXPECT_NE(label, nullptr) << name;
        return label && label->isVisible() ? label->text().toStdString() : std::string();
    };
    EXPECT_EQ(refusal("smtpPort").rfind("smtpPort must be a port number", 0), 0u);
    EXPECT_EQ(refusal("archiveKeep"),
              "archiveKeep must be a whole number of surveys from 0 up (0 keeps all)");
    EXPECT_EQ(refusal("fromaddr"), "");
    EXPECT_NE(dialog.problem().toStdString().find("smtpPort must be a port number"),
              std::string::npos);
    EXPECT_NE(dialog.problem().toStdString().find("archiveKeep must be"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(iniPath));
    EXPECT_EQ(settings.archiveKeep, "0");

    // Mended, both go; the next OK saves.
    type(dialog, "smtpPort", "587");
    type(dialog, "archiveKeep", "5");
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    EXPECT_EQ(settings.archiveKeep, "5");
}

TEST_F(SettingsDialogTest, RefusalsKeepTheDialogOpenWithOneLine) {
    struct Case {
        const char* name;
        const char* field;
        QString typed;
        bool keyringWritable;
        std::string expectedProblem;
        bool fileWritten;
    };
    const std::vector<Case> cases = {
        {"port that is no number", "smtpPort", "58x7", true, "smtpPort must be a port number",
         false},
        {"port out of range", "smtpPort", "70000", true, "smtpPort must be a port number", false},
        {"keyring refuses the secret", "mailPassword", "typed-Secret-9", false,
         "mailPassword not stored: the keyring is locked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(iniPath);
        store.writable = c.keyringWritable;
        store.secrets.clear();
        settings = ds::Settings{};
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
        dialog.show();
        type(dialog, c.field, c.typed);
        pressOk(dialog);

        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.problem().toStdString().find(c.expectedProblem), 0u)
            << dialog.problem().toStdString();
        EXPECT_FALSE(dialog.problem().contains('\n'));
        EXPECT_EQ(std::filesystem::exists(iniPath), c.fileWritten);
        EXPECT_EQ(iniText().find("typed-Secret-9"), std::string::npos);
        EXPECT_TRUE(store.secrets.empty());
        EXPECT_EQ(settings.smtpPort, 587);
        EXPECT_TRUE(settings.mailPassword.empty());
    }
}

// A settings file with one refused value: the dialog shows every other value, and OK writes only
// what the operator changed, so the refused line keeps its text until it is replaced.
TEST_F(SettingsDialogTest, NeverWritesOverWhatItCouldNotRead) {
    const std::string before = "; the office account\n[General]\nfromaddr=ann@example.org\n"
                               "smtpServer=mail.example\nmailRecipient=office@example.org\n"
                               "makerSite=https://maker.example/a,b\n";
    ds::test::writeFile(iniPath, before);
    const auto env = environmentWith({{"DEPTHSURVEY_SETTINGS", iniPath},
                                      {"XDG_CONFIG_DIRS", (work.path() / "no-xdg").string()}});
    settings = ds::loadSettings(env).settings;
    const std::string reason =
        "Setting makerSite in " + iniPath + " holds a comma: enclose the value in double quotes";
    {
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
        dialog.show();
        EXPECT_EQ(edit(dialog, "fromaddr")->text(), "ann@example.org");
        EXPECT_EQ(edit(dialog, "smtpServer")->text(), "mail.example");
        EXPECT_EQ(edit(dialog, "mailRecipient")->text(), "office@example.org");
        EXPECT_TRUE(edit(dialog, "makerSite")->text().isEmpty());
        EXPECT_TRUE(edit(dialog, "makerSite")->placeholderText().startsWith("not read"));
        EXPECT_EQ(dialog.problem().toStdString(), reason);

        type(dialog, "smtpServer", "smtp.example");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    }
    auto expected = before;
    expected.replace(expected.find("mail.example"), 12, "smtp.example");
    EXPECT_EQ(iniText(), expected);
    EXPECT_EQ(settings.smtpServer, "smtp.example");
    EXPECT_EQ(settings.refused.count("makerSite"), 1u);

    // Typing a value replaces the refused one, quoted so that it reads back whole.
    {
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
        dialog.show();
        type(dialog, "makerSite", "https://maker.example/a,b");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    }
    EXPECT_EQ(settings.makerSite, "https://maker.example/a,b");
    EXPECT_TRUE(settings.refused.empty());
    const auto reloaded = ds::loadSettings(env);
    EXPECT_TRUE(reloaded.problems.empty());
    EXPECT_EQ(reloaded.settings.makerSite, "https://maker.example/a,b");
    EXPECT_EQ(reloaded.settings.fromaddr, "ann@example.org");
    EXPECT_NE(iniText().find("; the office account\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, AFailedSaveSaysExactlyWhatWasSavedAndWhatWasNot) {
    store.locked = {"unitKey"};
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    dialog.show();
    type(dialog, "smtpServer", "mail.example.test");
    type(dialog, "mailPassword", "typed-Secret-9");
    type(dialog, "unitKey", "typed-Key-8");
    pressOk(dialog);

    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.problem().toStdString(),
              "Saved to the settings file: smtpServer; stored in the keyring: mailPassword; "
              "unitKey not stored: the keyring is locked");
    EXPECT_NE(iniText().find("smtpServer=mail.example.test"), std::string::npos);
    EXPECT_EQ(store.secrets.count("unitKey"), 0u);
    EXPECT_EQ(store.secrets["mailPassword"], "typed-Secret-9");
    EXPECT_EQ(settings.mailPassword, "typed-Secret-9");
    EXPECT_TRUE(settings.unitKey.empty());
    EXPECT_TRUE(edit(dialog, "mailPassword")->text().isEmpty());
    EXPECT_EQ(edit(dialog, "unitKey")->text(), "typed-Key-8") << "kept for another try";

    // Once the keyring takes it, the next OK stores the rest and closes.
    store.locked.clear();
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    EXPECT_EQ(store.secrets["unitKey"], "typed-Key-8");

    // A settings file that cannot be read or replaced: nothing at all is saved.
    std::filesystem::remove(iniPath);
    std::filesystem::create_directory(iniPath);
    ds::Settings other;
    ds::test::FakeSecretStore emptyStore;
    ds::SettingsDialog blocked(other, emptyStore, iniPath, nullptr, environmentWith({}));
    blocked.show();
    type(blocked, "smtpServer", "other.example");
    type(blocked, "mailPassword", "typed-Secret-10");
    pressOk(blocked);
    EXPECT_NE(blocked.result(), QDialog::Accepted);
    EXPECT_EQ(blocked.problem().toStdString(), "Settings not saved: " + iniPath +
                                                   " could not be read: it is a folder; nothing "
                                                   "was saved");
    EXPECT_TRUE(emptyStore.secrets.empty());
    EXPECT_TRUE(other.smtpServer.empty());
}

} // namespace
