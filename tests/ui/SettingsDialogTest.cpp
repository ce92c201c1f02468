/*
 * Works the settings dialog with clicks and key presses and checks what reaches the ini file, the
 * fake keyring and the Settings object in memory. Widgets are found by object name, which is the
 * setting's own name, with a suffix for the parts that belong to it. Where a test starts from a
 * file, it writes the ini text, loads it through an environment that points at it, and opens the
 * dialog over the result. After OK the file is mostly compared as plain text, so the order of
 * lines, odd spellings and comments count as well as the values. The dialog changes the Settings
 * object it was given, so a second dialog in the same test starts from what the first one left.
 */
#include "ui/SettingsDialog.h"

#include "support/FakeEnvironment.h"
#include "support/FakeSecretStore.h"
#include "support/ShownText.h"
#include "support/TempDir.h"
#include "ui/SettingLabels.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <set>

namespace {

using ds::test::environmentWith;

// GoogleTest builds a new fixture for each test, so no file, stored secret or setting carries over
// from one test to the next. Within a test they do carry over, and loops over cases have to reset
// them.
class SettingsDialogTest : public testing::Test {
protected:
    // Has to stay ahead of iniPath, which is built from it: members are initialized in the order
    // they are declared.
    ds::test::TempDir work;
    std::string iniPath = (work.path() / "settings.ini").string();
    ds::Settings settings;
    ds::test::FakeSecretStore store;

    // Like the two finders below, records a failure and returns null when no widget of that name
    // and class exists. EXPECT does not end the test, so a test that must stop there asserts on
    // the result itself.
    QLineEdit* edit(ds::SettingsDialog& dialog, const char* name) {
        auto* found = dialog.findChild<QLineEdit*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QSpinBox* spin(ds::SettingsDialog& dialog, const char* name) {
        auto* found = dialog.findChild<QSpinBox*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* choice(ds::SettingsDialog& dialog, const char* name) {
        auto* found = dialog.findChild<QComboBox*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Replaces the text of a line or a spin box as the operator would: select all, delete, type.
    void type(ds::SettingsDialog& dialog, const char* name, const QString& text) {
        // Looked up as a plain QWidget because the setting may be shown in a line or in a spin
        // box. ASSERT and FAIL leave only this helper; the test that called it goes on with the
        // failure recorded.
        auto* field = dialog.findChild<QWidget*>(name);
        ASSERT_NE(field, nullptr) << name;
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        else if (auto* box = qobject_cast<QSpinBox*>(field))
            box->selectAll();
        else
            FAIL() << name << " takes no typing";
        // The keys go to the widget one by one and pass through its own validation, which setText
        // or setValue would not show. That is how a test can type "58x7" into a port and find 587.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // The note under a field is named after its setting: smtpPort has smtpPortRefusal.
    QLabel* refusalLabel(ds::SettingsDialog& dialog, const char* name) {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name) + "Refusal");
        EXPECT_NE(label, nullptr) << name;
        return label;
    }
    // Gives the note's text, or an empty string when the field has none showing. It asks isHidden
    // and not isVisible because an accepted dialog is closed: its labels are then no longer
    // visible, but a note that was not itself hidden still counts.
    std::string refusal(ds::SettingsDialog& dialog, const char* name) {
        auto* label = refusalLabel(dialog, name);
        return label && !label->isHidden() ? label->text().toStdString() : std::string();
    }
    // The dialogs are opened with show and not exec, so the click returns to the test once OK has
    // been handled, and the outcome is read from result().
    void pressOk(ds::SettingsDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // A file that does not exist reads as empty text, so a test can check that something was not
    // written even when no file was made.
    std::string iniText() const {
        return std::filesystem::exists(iniPath) ? ds::test::readFile(iniPath) : std::string();
    }
};

TEST_F(SettingsDialogTest, SavesPlainSettingsToTheFileAndSecretsToTheKeyring) {
    // One secret is in the keyring and the other only in memory. The hint in a secret's field goes
    // by the keyring alone, so mailPassword is announced as not stored although settings holds a
    // value for it.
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
    // Searches the whole text as well as asking for the keys, so a secret written under some other
    // key would be found too. The list covers the secret just typed, the one in the keyring and
    // the one that was in memory.
    const auto text = iniText();
    for (const char* secret : {"typed-Secret-9", "stored-unit-key", "old-password-in-memory"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    EXPECT_EQ(store.secrets["mailPassword"], "typed-Secret-9");
    EXPECT_EQ(store.secrets["unitKey"], "stored-unit-key") << "an untouched secret stays";
    // A successful save also updates the caller's Settings, so the new values count in this run
    // without loading the file again.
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
        // Finds the caption through its buddy and not through its text, which also proves that the
        // caption is tied to the right field.
        for (int row = 0; row < form->rowCount(); ++row)
            if (auto* l =
                    qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
                l && l->buddy() == dialog.findChild<QWidget*>(name))
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), text);
        const auto* info = ds::findSetting(name);
        ASSERT_NE(info, nullptr);
        const std::string tip = ds::test::shownToolTip(label->toolTip()).toStdString();
        // rfind with position 0 can match only at the very start, so this demands that the tooltip
        // begins with the name and the variable in brackets, as in "smtpPort (VARIABLE): ".
        EXPECT_EQ(tip.rfind(std::string(name) + " (" + info->environment + "): ", 0), 0u) << tip;
        EXPECT_NE(tip.find(info->meaning), std::string::npos) << tip;
    }
    // Every setting is captioned in words, none by its bare name, each caption its own.
    std::set<std::string> captions;
    // Goes through the whole catalogue and not only the five captions above, so a new setting
    // without a caption of its own fails here. insert returns false for a caption that was already
    // used.
    for (const auto& info : ds::settingCatalogue()) {
        const auto caption = ds::settingLabel(info).toStdString();
        EXPECT_NE(caption, info.name);
        EXPECT_TRUE(captions.insert(caption).second) << caption;
    }
}

// Values from a hand-edited file that the widgets cannot hold: each is shown as it stands and
// named at once under its own field, and OK leaves them in the file untouched.
TEST_F(SettingsDialogTest, EveryRefusedValueIsShownUnderItsField) {
    // Four values the widgets cannot hold: 70000 is above 65535, -5 is below 0, nm is not among
    // the choices and 0 is below the minimum of 1. fromaddr is good and must get no note.
    const std::string before = "[General]\nsmtpPort=70000\narchiveKeep=-5\nwifiControl=nm\n"
                               "gnssTimeout=0\nfromaddr=ann@example.org\n";
    ds::test::writeFile(iniPath, before);
    // The first variable points loadSettings at this test's file. The second names a folder that
    // was never made, so that system-wide settings of the machine running the test play no part.
    const auto env = environmentWith({{"DEPTHSURVEY_SETTINGS", iniPath},
                                      {"XDG_CONFIG_DIRS", (work.path() / "no-xdg").string()}});
    settings = ds::loadSettings(env).settings;
    {
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
        dialog.show();
        // Reads text() and not value(): the box's range ends at 65535, so its value could not be
        // 70000.
        EXPECT_EQ(spin(dialog, "smtpPort")->text(), "70000");
        EXPECT_EQ(spin(dialog, "archiveKeep")->text(), "-5");
        EXPECT_EQ(spin(dialog, "gnssTimeout")->text(), "0");
        EXPECT_EQ(choice(dialog, "wifiControl")->currentText(), "nm");
        EXPECT_EQ(refusal(dialog, "smtpPort"),
                  "Setting smtpPort in " + iniPath + " must be a port number from 1 to 65535");
        EXPECT_EQ(refusal(dialog, "archiveKeep"),
                  "archiveKeep must be a whole number from 0 to 1000000000");
        EXPECT_EQ(refusal(dialog, "gnssTimeout"),
                  "gnssTimeout must be a whole number from 1 to 3600");
        EXPECT_EQ(refusal(dialog, "wifiControl"),
                  "wifiControl must be one of networkmanager, none");
        EXPECT_EQ(refusal(dialog, "fromaddr"), "");
        // The dialog's single problem text has to name all four settings at once, besides the
        // separate note under each field.
        for (const char* named : {"smtpPort", "archiveKeep", "gnssTimeout", "wifiControl"})
            EXPECT_NE(dialog.problem().toStdString().find(named), std::string::npos) << named;
        // A reason long enough to wrap gets the room of all its lines.
        QApplication::processEvents();
        auto* longest = refusalLabel(dialog, "smtpPort");
        ASSERT_NE(longest, nullptr);
        // Makes the next check mean something: a reason that fitted on one line would get enough
        // room in any case.
        EXPECT_GT(longest->heightForWidth(longest->width()), longest->fontMetrics().height())
            << "wraps at this width";
        EXPECT_GE(longest->height(), longest->heightForWidth(longest->width()));

        // Another field changed: the refused ones stay named and stay in the file as written.
        type(dialog, "fromaddr", "bob@example.org");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
        // Saving one field must not clear the notes of the others, even though the dialog was
        // accepted.
        EXPECT_EQ(refusal(dialog, "archiveKeep"),
                  "archiveKeep must be a whole number from 0 to 1000000000");
    }
    auto expected = before;
    // Replaces only the three letters of "ann" and leaves "@example.org" in place. The four
    // refused lines must come back exactly as written, in the same order.
    expected.replace(expected.find("ann@"), 3, "bob");
    EXPECT_EQ(iniText(), expected);

    // Stepped into its range or chosen anew, each value is saved and its note goes.
    {
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
        dialog.show();
        // A refused value is no starting point for a step. One press of Up takes smtpPort from
        // 70000 to 1 and archiveKeep from -5 to 0, the lowest value of each range.
        QTest::keyClick(spin(dialog, "smtpPort"), Qt::Key_Up);
        QTest::keyClick(spin(dialog, "archiveKeep"), Qt::Key_Up);
        type(dialog, "gnssTimeout", "90");
        auto* wifi = choice(dialog, "wifiControl");
        wifi->setFocus();
        // Home goes to the first entry, whatever the unlisted nm left selected, and Down from
        // there reaches the second, none.
        QTest::keyClick(wifi, Qt::Key_Home);
        QTest::keyClick(wifi, Qt::Key_Down);
        EXPECT_EQ(wifi->currentText(), "none");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
        for (const char* named : {"smtpPort", "archiveKeep", "gnssTimeout", "wifiControl"})
            EXPECT_EQ(refusal(dialog, named), "") << named;
    }
    // Each new value takes the place of the old one on its own line. archiveKeep=0 is written
    // although a dialog without a file shows 0 as well, because the line it replaces said -5.
    EXPECT_EQ(iniText(), "[General]\nsmtpPort=1\narchiveKeep=0\nwifiControl=none\n"
                         "gnssTimeout=90\nfromaddr=bob@example.org\n");
    EXPECT_EQ(settings.smtpPort, 1);
    // archiveKeep is held as text, unlike smtpPort, which is a number.
    EXPECT_EQ(settings.archiveKeep, "0");
    EXPECT_EQ(settings.wifiControl, "none");
    // The entries for replaced values must go from here too, or the settings in memory would still
    // count them as refused after the file was put right.
    EXPECT_TRUE(settings.refused.empty());
}

// Each kind of setting gets its own widget, taken from the catalogue, and the widgets cannot
// take what the setting cannot hold.
TEST_F(SettingsDialogTest, EachKindHasItsOwnWidget) {
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    dialog.show();
    auto* wifi = choice(dialog, "wifiControl");
    ASSERT_NE(wifi, nullptr);
    QStringList offered;
    for (int i = 0; i < wifi->count(); ++i)
        offered << wifi->itemText(i);
    // Compared as a list, so the order counts as well: resetting the choice to index 0 further
    // down relies on networkmanager being first.
    EXPECT_EQ(offered, (QStringList{"networkmanager", "none"}));
    EXPECT_EQ(wifi->currentText(), "networkmanager");

    struct Range {
        const char* name;
        int minimum;
        int maximum;
        int shown;
    };
    // No file was loaded, so the last number of each row is the value a setting has when nothing
    // has been set.
    for (const auto& r :
         {Range{"smtpPort", 1, 65535, 587}, Range{"archiveKeep", 0, 1000000000, 0},
          Range{"gnssTimeout", 1, 3600, 60}, Range{"teamUploadLimit", 1, 3600, 10}}) {
        SCOPED_TRACE(r.name);
        auto* box = spin(dialog, r.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->minimum(), r.minimum);
        EXPECT_EQ(box->maximum(), r.maximum);
        EXPECT_EQ(box->value(), r.shown);
    }
    for (const char* path : {"smtpCaFile", "archiveDir"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(edit(dialog, path), nullptr);
        auto* browse = dialog.findChild<QPushButton*>(QString::fromLatin1(path) + "Browse");
        ASSERT_NE(browse, nullptr);
        EXPECT_EQ(browse->text(), "Browse\u2026");
    }
    for (const char* line : {"unitAddress", "fromaddr", "gnssMaxError", "teamArchive"})
        EXPECT_NE(edit(dialog, line), nullptr);

    // The wheel scrolls the dialog past a spin box or a choice; it turns one only once focused.
    dialog.activateWindow();
    // Only a widget in the active window can have the focus, so without this wait the hasFocus
    // checks below could fail for reasons that have nothing to do with the wheel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (QWidget* field : {static_cast<QWidget*>(spin(dialog, "gnssTimeout")),
                           static_cast<QWidget*>(choice(dialog, "wifiControl"))}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Gives the shown text for either kind of field, so one loop can compare the spin box and
        // the choice before and after a turn.
        const auto value = [field] {
            auto* box = qobject_cast<QSpinBox*>(field);
            return box ? box->text() : qobject_cast<QComboBox*>(field)->currentText();
        };
        const QString before = value();
        // An angle of -120 is one notch towards the user, which steps a spin box down and a choice
        // to its next entry. Both have room for it: gnssTimeout starts at 60, well above its
        // minimum of 1, and wifiControl at the first of two entries.
        const auto turn = [field] {
            const QPointF at = QPointF(field->rect().center());
            QWheelEvent wheel(at, field->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &wheel);
        };
        // The focus is put on another field first, so the wheel turns over a field that does not
        // have it. The turn must neither change the value nor bring the focus along.
        dialog.findChild<QWidget*>("fromaddr")->setFocus();
        turn();
        EXPECT_EQ(value(), before);
        EXPECT_FALSE(field->hasFocus());
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        turn();
        EXPECT_NE(value(), before);
    }
    // Puts back what the wheel changed. Otherwise the OK at the end would save a wifiControl line
    // that the expected text does not have.
    type(dialog, "gnssTimeout", "60");
    choice(dialog, "wifiControl")->setCurrentIndex(0);

    // Keys the widget cannot take are dropped as they are typed.
    struct Typed {
        const char* name;
        QString keys;
        QString held;
    };
    // In "58x7" the x is dropped and 587 remains. The last 0 of "70000" would go past 65535, so
    // 7000 stays; the last 0 of "4000" would go past 3600, so 400 stays. The minus of "-5" is
    // dropped because archiveKeep starts at 0.
    for (const auto& t : {Typed{"smtpPort", "58x7", "587"}, Typed{"smtpPort", "70000", "7000"},
                          Typed{"archiveKeep", "-5", "5"}, Typed{"gnssTimeout", "4000", "400"}}) {
        SCOPED_TRACE(t.name);
        type(dialog, t.name, t.keys);
        EXPECT_EQ(spin(dialog, t.name)->text(), t.held);
    }
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    // Only the three fields that ended with a new value are written. smtpPort holds 7000 from its
    // second typing, and wifiControl and teamUploadLimit are missing because they ended as they
    // began.
    EXPECT_EQ(iniText(), "[General]\narchiveKeep=5\ngnssTimeout=400\nsmtpPort=7000\n");
}

// What the file holds comes back unchanged through a dialog that only looks at it, whatever
// widget shows it: "0587" stays "0587" although the spin box shows 587.
TEST_F(SettingsDialogTest, ValuesRoundTripUnchangedThroughTheWidgets) {
    // The values are ones a widget could easily rewrite: leading zeros, a path with a space in it,
    // a number left empty and one at the very top of its range.
    const std::string before = "[General]\nsmtpPort=0587\narchiveKeep=007\nwifiControl=none\n"
                               "smtpCaFile=/etc/ssl/company ca.pem\narchiveDir=/srv/surveys\n"
                               "gnssTimeout=\nteamUploadLimit=3600\n";
    ds::test::writeFile(iniPath, before);
    const auto env = environmentWith({{"DEPTHSURVEY_SETTINGS", iniPath},
                                      {"XDG_CONFIG_DIRS", (work.path() / "no-xdg").string()}});
    settings = ds::loadSettings(env).settings;
    // All of these are accepted, the empty gnssTimeout too, so the dialog opens with no problem to
    // show.
    ASSERT_TRUE(settings.refused.empty());
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
    dialog.show();
    EXPECT_EQ(spin(dialog, "smtpPort")->value(), 587);
    EXPECT_EQ(spin(dialog, "archiveKeep")->value(), 7);
    EXPECT_EQ(choice(dialog, "wifiControl")->currentText(), "none");
    EXPECT_EQ(edit(dialog, "smtpCaFile")->text(), "/etc/ssl/company ca.pem");
    EXPECT_EQ(edit(dialog, "archiveDir")->text(), "/srv/surveys");
    EXPECT_TRUE(dialog.problem().isEmpty()) << dialog.problem().toStdString();

    // A step away and back is no change either.
    QTest::keyClick(spin(dialog, "archiveKeep"), Qt::Key_Up);
    QTest::keyClick(spin(dialog, "archiveKeep"), Qt::Key_Down);
    type(dialog, "fromaddr", "ann@example.org");
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    // The new key is added at the end, and all text before it must match byte for byte.
    EXPECT_EQ(iniText(), before + "fromaddr=ann@example.org\n");
}

// Browse… opens a picker where the value is; what is picked there becomes the field's text and
// is saved.
TEST_F(SettingsDialogTest, BrowsePicksAFileAndAFolder) {
    const auto certificates = work.path() / "certs";
    const auto surveys = work.path() / "survey archive";
    std::filesystem::create_directories(certificates);
    std::filesystem::create_directories(surveys);
    ds::test::writeFile(certificates / "old.pem", "old");
    ds::test::writeFile(certificates / "company.pem", "new");
    // Gives the first picker a value to start from. archiveDir is left unset, so its picker is
    // expected to open in the home folder.
    settings.smtpCaFile = (certificates / "old.pem").string();
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    dialog.show();

    struct Pick {
        const char* name;
        std::filesystem::path opensIn;
        std::filesystem::path typed;
    };
    for (const auto& p : {Pick{"smtpCaFile", certificates, certificates / "company.pem"},
                          Pick{"archiveDir", QDir::homePath().toStdString(), surveys}}) {
        SCOPED_TRACE(p.name);
        auto* browse = dialog.findChild<QPushButton*>(QString::fromLatin1(p.name) + "Browse");
        ASSERT_NE(browse, nullptr);
        // The picker must open without blocking. If it ran its own event loop, this click would
        // not return and the lines below could not work the picker.
        QTest::mouseClick(browse, Qt::LeftButton);
        auto* picker = dialog.findChild<QFileDialog*>(QString::fromLatin1(p.name) + "Picker");
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible());
        // Both sides are made canonical, so a symbolic link on the way to the temporary or home
        // folder makes no difference.
        EXPECT_EQ(QDir(picker->directory()).canonicalPath().toStdString(),
                  std::filesystem::canonical(p.opensIn).string());
        picker->selectFile(QString::fromStdString(p.typed.string()));
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // Takes the accepting button the picker has: Open if there is one, otherwise Ok.
        auto* open = buttons->button(buttons->standardButtons() & QDialogButtonBox::Open
                                         ? QDialogButtonBox::Open
                                         : QDialogButtonBox::Ok);
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(edit(dialog, p.name)->text().toStdString(), p.typed.string());
    }
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    // Until OK the picked paths are only text in the fields; these checks show that OK carried
    // them into the settings.
    EXPECT_EQ(settings.smtpCaFile, (certificates / "company.pem").string());
    EXPECT_EQ(settings.archiveDir, surveys.string());
}

// Both secrets are tried against a keyring that takes nothing. OK must then leave the dialog open
// with one line naming the secret, and leave the file, the keyring and the settings in memory as
// they were.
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
        {"keyring refuses the passphrase", "unitKey", "typed-Secret-9", false,
         "unitKey not stored: the keyring is locked", false},
        {"keyring refuses the secret", "mailPassword", "typed-Secret-9", false,
         "mailPassword not stored: the keyring is locked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the file, the stored secrets and the settings are reset
        // for each; otherwise a case could pass or fail on what the one before it left.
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
        // A position of 0 means that the problem begins with the expected text; more may follow it
        // on the same line.
        EXPECT_EQ(dialog.problem().toStdString().find(c.expectedProblem), 0u)
            << dialog.problem().toStdString();
        EXPECT_FALSE(dialog.problem().contains('\n'));
        // No plain setting was changed, so a failed secret must not bring a settings file into
        // being.
        EXPECT_EQ(std::filesystem::exists(iniPath), c.fileWritten);
        EXPECT_EQ(iniText().find("typed-Secret-9"), std::string::npos);
        EXPECT_TRUE(store.secrets.empty());
        EXPECT_EQ(settings.smtpPort, 587);
        EXPECT_TRUE(settings.mailPassword.empty());
        EXPECT_TRUE(settings.unitKey.empty());
    }
}

// A settings file with one refused value: the dialog shows every other value, and OK writes only
// what the operator changed, so the refused line keeps its text until it is replaced.
TEST_F(SettingsDialogTest, NeverWritesOverWhatItCouldNotRead) {
    // QSettings reads an unquoted comma in an ini value as a separator between list items, so
    // makerSite is refused as it stands here. The comment on the first line is there to show that
    // saving keeps it.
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
        // The refused field stays empty, and its hint says why. An empty field that nobody touched
        // must not be taken as a wish to clear the setting.
        EXPECT_TRUE(edit(dialog, "makerSite")->text().isEmpty());
        EXPECT_TRUE(edit(dialog, "makerSite")->placeholderText().startsWith("not read"));
        EXPECT_EQ(dialog.problem().toStdString(), reason);

        type(dialog, "smtpServer", "smtp.example");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    }
    auto expected = before;
    // 12 is the length of "mail.example". The first match is the smtpServer value, since the
    // address above it contains only "@example.org".
    expected.replace(expected.find("mail.example"), 12, "smtp.example");
    EXPECT_EQ(iniText(), expected);
    EXPECT_EQ(settings.smtpServer, "smtp.example");
    // Saving another field does not settle the refusal, so makerSite is still listed for the next
    // dialog.
    EXPECT_EQ(settings.refused.count("makerSite"), 1u);

    // Typing a value replaces the refused one, quoted so that it reads back whole.
    {
        ds::SettingsDialog dialog(settings, store, iniPath, nullptr, env);
        dialog.show();
        // The same text the file already holds, but now typed into the field, so it counts as a
        // new value and is written with quotes.
        type(dialog, "makerSite", "https://maker.example/a,b");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    }
    EXPECT_EQ(settings.makerSite, "https://maker.example/a,b");
    EXPECT_TRUE(settings.refused.empty());
    // Loading again is the real proof of the quoting: without it the comma would bring the same
    // refusal back.
    const auto reloaded = ds::loadSettings(env);
    EXPECT_TRUE(reloaded.problems.empty());
    EXPECT_EQ(reloaded.settings.makerSite, "https://maker.example/a,b");
    EXPECT_EQ(reloaded.settings.fromaddr, "ann@example.org");
    EXPECT_NE(iniText().find("; the office account\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, AFailedSaveSaysExactlyWhatWasSavedAndWhatWasNot) {
    // locked names the single secrets that the fake keyring refuses, unlike writable, which
    // refuses them all. With only unitKey in it the save succeeds in part.
    store.locked = {"unitKey"};
    ds::SettingsDialog dialog(settings, store, iniPath, nullptr, environmentWith({}));
    dialog.show();
    type(dialog, "smtpServer", "mail.example.test");
    type(dialog, "mailPassword", "typed-Secret-9");
    type(dialog, "unitKey", "typed-Key-8");
    pressOk(dialog);

    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    // The one line has to account for each of the three changes: what is in the file, what is in
    // the keyring and what was not stored, with the reason.
    EXPECT_EQ(dialog.problem().toStdString(),
              "Saved to the settings file: smtpServer; stored in the keyring: mailPassword; "
              "unitKey not stored: the keyring is locked");
    EXPECT_NE(iniText().find("smtpServer=mail.example.test"), std::string::npos);
    EXPECT_EQ(store.secrets.count("unitKey"), 0u);
    EXPECT_EQ(store.secrets["mailPassword"], "typed-Secret-9");
    // The settings in memory follow what was really saved: the password is taken over, the key is
    // not.
    EXPECT_EQ(settings.mailPassword, "typed-Secret-9");
    EXPECT_TRUE(settings.unitKey.empty());
    // A stored secret is cleared from its field, so it is no longer on show and the next OK has
    // only the key left to store.
    EXPECT_TRUE(edit(dialog, "mailPassword")->text().isEmpty());
    EXPECT_EQ(edit(dialog, "unitKey")->text(), "typed-Key-8") << "kept for another try";

    // Once the keyring takes it, the next OK stores the rest and closes.
    store.locked.clear();
    // Nothing is typed again; the key still in the field is what gets stored.
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.problem().toStdString();
    EXPECT_EQ(store.secrets["unitKey"], "typed-Key-8");

    // A settings file that cannot be read or replaced: nothing at all is saved.
    std::filesystem::remove(iniPath);
    // A folder in the file's place makes reading fail whoever runs the test, while permission bits
    // would not stop root.
    std::filesystem::create_directory(iniPath);
    // New settings and a new store, so nothing the first dialog saved can affect the checks below.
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
    // The keyring would have taken the password. That it is empty shows that an unusable settings
    // file stops the save before any secret is stored.
    EXPECT_TRUE(emptyStore.secrets.empty());
    EXPECT_TRUE(other.smtpServer.empty());
}

} // namespace
