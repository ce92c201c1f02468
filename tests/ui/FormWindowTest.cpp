/*
 * Drives the survey form with synthetic keys and clicks and compares its texts, focus, geometry
 * and style sheets with fixed expectations. Tests on the fixture get a fresh form with no commands
 * set; those that need commands or other fonts build their own. A button runs a callback, and an
 * exception thrown there has to end as a message in the error label, coloured by its failure kind.
 * The kind's colour name, the name's X11 value and the label's style are each checked, the values
 * against the system's rgb.txt. Focus is only meaningful in an active window, so the focus tests
 * wait for activation first.
 */
#include "ui/FormWindow.h"

#include "core/CommandFailure.h"
#include "support/ShownText.h"
#include "ui/FailureColours.h"
#include "ui/X11Colours.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Each test gets a new window, so entries, messages and focus do not carry over. The window is
// declared after the commands and is therefore destroyed before them.
class FormWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<ds::FormWindow>(commands);
        window->show();
        window->activateWindow();
        // A failure here is fatal in SetUp, so the test body is skipped instead of reporting a
        // string of misleading focus errors.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Sends one key event per character, so the text passes through the entry's own key handling,
    // which setText would bypass. The entry keeps the focus afterwards, and FormFilledTest has to
    // allow for that.
    void type(QLineEdit* entry, const QString& text) {
        entry->setFocus();
        QTest::keyClicks(entry, text);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    ds::FormWindow::Commands commands;
    std::unique_ptr<ds::FormWindow> window;
};

TEST_F(FormWindowTest, WindowAndWidgetsAsTheOperatorSeesThem) {
    EXPECT_EQ(window->windowTitle(), "Survey Form");
    // 600 high whatever the fonts; at least 900 wide, more when the fonts need it.
    EXPECT_GE(window->width(), 900);
    EXPECT_EQ(window->height(), 600);
    EXPECT_EQ(window->heading->text(), "Input");
    // The comparison is exact: the trailing spaces belong to the button's text, here and in the
    // captions below.
    EXPECT_EQ(window->clear1->text(), "Clear       ");
    EXPECT_EQ(window->scan->text(), "Profile Scan");
    EXPECT_EQ(window->email->text(), "Send Report ");
    EXPECT_EQ(window->geo->text(), "Geo-Location ");
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    const QFont font = window->error->font();
    // QFont::family gives the family that was asked for, not the face in use. Helvetica is not
    // among the installed families; the font test below checks what it resolves to.
    EXPECT_EQ(font.family(), "Helvetica");
    EXPECT_EQ(font.pointSize(), 20);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    // Buttons sit in the rows and columns of the grid, below the entries, above the listing.
    EXPECT_LT(window->address_field->geometry().bottom(), window->scan->geometry().top());
    EXPECT_LT(window->scan->geometry().bottom(), window->email->geometry().top());
    EXPECT_LT(window->email->geometry().bottom(), window->error->geometry().top());
    EXPECT_LT(window->error->geometry().bottom(), window->gp_field->geometry().top());
    EXPECT_LT(window->clear1->geometry().right(), window->scan->geometry().left());
    EXPECT_EQ(window->gp_field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The tests' own font configuration is in force: a machine with more fonts installed sees the
// same faces, so sizes and texts come out the same.
TEST_F(FormWindowTest, TheTestsSeeOnlyTheFontsTheSetupInstalls) {
    std::vector<std::string> families;
    for (const QString& family : QFontDatabase::families())
        families.push_back(family.toStdString());
    std::sort(families.begin(), families.end());
    // The six families of DejaVu and Liberation, the toolkit's own names for the generic ones,
    // the Noto faces of the scripts the report shapes and the families of the Noto CJK
    // collections.
    std::vector<std::string> expected = {"DejaVu Sans",      "DejaVu Sans Mono", "DejaVu Serif",
                                         "Liberation Mono",  "Liberation Sans",  "Liberation Serif",
                                         "Monospace",        "Sans Serif",       "Serif",
                                         "Noto Sans Arabic", "Noto Naskh Arabic"};
    for (const char* script : {"Bengali", "Devanagari", "Gujarati", "Gurmukhi", "Hebrew", "Kannada",
                               "Malayalam", "Sinhala", "Tamil", "Telugu", "Thai"}) {
        expected.push_back(std::string("Noto Sans ") + script);
        expected.push_back(std::string("Noto Serif ") + script);
    }
    for (const char* region : {"HK", "JP", "KR", "SC", "TC"})
        for (const char* family : {"Noto Sans CJK ", "Noto Sans Mono CJK ", "Noto Serif CJK "})
            expected.push_back(family + std::string(region));
    // Both lists are sorted because only their contents matter. The comparison is exact, so a
    // surplus font fails as surely as a missing one: 11 names in the list, 11 scripts with two
    // faces each and 5 regions with three make 48.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(families, expected);
    // QFontInfo reports the face really used, so this shows the label's Helvetica being replaced
    // by Liberation Sans.
    EXPECT_EQ(QFontInfo(window->error->font()).family(), QStringLiteral("Liberation Sans"));
}

TEST_F(FormWindowTest, EnterMovesTheFocusAsTheTableSays) {
    // Each row sets its own starting focus, so one wrong move does not disturb the rows after it.
    // Sensor Range is never a target of Enter, yet pressing Enter in it still leads on to the form
    // number.
    const std::pair<QLineEdit*, QLineEdit*> moves[] = {
        {window->name_field, window->course_field},
        {window->course_field, window->sem_field},
        {window->sem_field, window->form_no_field}, // Sensor Range is passed over
        {window->maX_field, window->form_no_field},
        {window->form_no_field, window->contact_no_field},
        {window->contact_no_field, window->email_id_field},
        {window->email_id_field, window->address_field},
        {window->address_field, window->address_field}, // nothing happens
    };
    for (const auto& [from, to] : moves) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(focused(), to) << from->objectName().toStdString();
    }
    EXPECT_TRUE(window->address_field->text().isEmpty()); // Enter types nothing
}

// Unlike Enter, Tab does stop at Sensor Range, between the semester and the form number.
TEST_F(FormWindowTest, TabVisitsTheEntriesInFormOrder) {
    window->name_field->setFocus();
    const QLineEdit* order[] = {window->course_field,     window->sem_field,
                                window->maX_field,        window->form_no_field,
                                window->contact_no_field, window->email_id_field,
                                window->address_field};
    // Each Tab is sent to whichever widget has the focus now, so the steps form a chain: a single
    // wrong stop also fails the ones after it.
    for (const QLineEdit* next : order) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), next);
    }
}

// Entries, listing, buttons: the order the form makes them. Tab types into the listing, Ctrl+Tab
// leaves it; Space and Enter activate the focused button.
TEST(FormWindowKeys, TabReachesTheButtonsAfterTheListingAndSpaceOrEnterPressesThem) {
    // Counts the runs by command name; a name not seen before starts at zero, so a button that
    // does nothing shows as 0 and one that fires twice shows as too many.
    std::map<std::string, int> ran;
    ds::FormWindow::Commands commands;
    commands.scanForMaps = [&] { ++ran["scan"]; };
    commands.emailReport = [&] { ++ran["email"]; };
    commands.geoPoint = [&] { ++ran["geo"]; };
    ds::FormWindow window(commands);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focused = [] { return QApplication::focusWidget(); };

    // The last entry before the listing, so the next Tab is the one that crosses over.
    window.address_field->setFocus();
    QTest::keyClick(focused(), Qt::Key_Tab);
    // Fatal, because the next steps press Tab and Ctrl+Tab on the assumption that the listing has
    // the focus.
    ASSERT_EQ(focused(), window.gp_field);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), window.gp_field);
    EXPECT_EQ(window.gp_field->toPlainText(), "\t"); // Tab types into the listing
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), window.clear1);
    // From the last button Tab wraps round to the first entry, which closes the circle.
    const QWidget* forward[] = {window.scan, window.email, window.geo, window.name_field};
    for (const QWidget* next : forward) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), next);
    }
    const QWidget* backward[] = {window.geo, window.email, window.scan, window.clear1,
                                 window.gp_field};
    for (const QWidget* previous : backward) {
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the test sends it in
        // that form. Going backwards, the listing is entered from the Clear button.
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), previous);
    }
    // Backtab alone is not tried inside the listing: the way back out of it is Ctrl+Shift+Tab, and
    // it leads to the last entry.
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focused(), window.address_field);
    EXPECT_EQ(window.gp_field->toPlainText(), "\t"); // Ctrl+Tab typed nothing

    const std::pair<QPushButton*, const char*> buttons[] = {
        {window.scan, "scan"}, {window.email, "email"}, {window.geo, "geo"}};
    for (const auto& [button, name] : buttons) {
        SCOPED_TRACE(name);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(ran[name], 1);
        // Qt has separate codes for the main Enter key (Key_Return) and the keypad's (Key_Enter),
        // so both are tried. Space has made the count 1, and these two bring it to 3.
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(ran[name], 3);
    }
    // Clear has no callback to count, so its effect is read from the form: an entry is filled and
    // must come back empty.
    window.name_field->setText("x");
    window.clear1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.clear1, Qt::Key_Return);
    EXPECT_TRUE(window.name_field->text().isEmpty());
}

// The focused button shows a frame of its own, inside the size it always has.
TEST(FormWindowKeys, AFocusedButtonIsFramed) {
    ds::FormWindow window({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is parked on an entry so that the first picture shows the button without it.
    window.name_field->setFocus();
    QApplication::processEvents();
    const QSize size = window.scan->size();
    const QImage plain = window.scan->grab().toImage();
    window.scan->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage framed = window.scan->grab().toImage();
    // The size is compared as well, because pictures of different sizes would also count as
    // unequal and the frame must not enlarge the button.
    EXPECT_EQ(window.scan->size(), size);
    EXPECT_NE(plain, framed);
}

// ds::insert answers whether the form holds anything: 0 when every entry is empty, 1 as soon as
// one has text. Only in the second case does it move the focus to the name entry.
TEST_F(FormWindowTest, FormFilledTest) {
    EXPECT_EQ(ds::insert(*window), 0);
    window->maX_field->setFocus();
    EXPECT_EQ(ds::insert(*window), 0);
    EXPECT_EQ(focused(), window->maX_field); // an empty form leaves the focus alone

    // Any one entry alone fills the form, even with one space.
    for (QLineEdit* entry : {window->name_field, window->course_field, window->sem_field,
                             window->maX_field, window->form_no_field, window->contact_no_field,
                             window->email_id_field, window->address_field}) {
        SCOPED_TRACE(entry->objectName().toStdString());
        // Empties the entry filled in the previous round, so that the one typed into next is the
        // only one with text.
        window->clear();
        window->maX_field->setFocus();
        type(entry, " ");
        // Typing leaves the focus in the entry typed into. For the name entry that is already the
        // place insert should move it to, so the focus is taken elsewhere first; otherwise the
        // check below would pass without any move.
        if (entry == window->name_field)
            window->maX_field->setFocus();
        EXPECT_EQ(ds::insert(*window), 1);
        EXPECT_EQ(focused(), window->name_field);
    }
}

// Nothing is trimmed: leading and trailing spaces come through entries() as typed, and an
// untouched entry gives an empty string. This agrees with insert, for which a single space already
// counts as filled.
TEST_F(FormWindowTest, EntriesAreTakenExactlyAsTyped) {
    type(window->name_field, "  Ann ");
    type(window->address_field, " Dedaz");
    const auto e = window->entries();
    EXPECT_EQ(e.name_field, "  Ann ");
    EXPECT_EQ(e.address_field, " Dedaz");
    EXPECT_EQ(e.course_field, "");
}

TEST(FormWindowCommands, FailureShowsItsMessageAndClearLeavesIt) {
    ds::FormWindow::Commands commands;
    bool afterFailureRan = false;
    commands.scanForMaps = [&] {
        throw ds::CommandFailure("Connection Error-Check Units", ds::FailureKind::UnitUnreachable);
        afterFailureRan = true;
    };
    commands.emailReport = [] {
        throw ds::CommandFailure("Fill the form above to Proceed", ds::FailureKind::FormEmpty);
    };
    ds::FormWindow window(commands);
    window.show();

    // The command throws while the click is being handled, so the window must catch the exception
    // itself and not let it travel out through Qt's event handling. What remains of it is the
    // label's text and colours.
    QTest::mouseClick(window.scan, Qt::LeftButton);
    EXPECT_FALSE(afterFailureRan);
    EXPECT_EQ(window.error->text(), "Connection Error-Check Units");
    EXPECT_TRUE(window.error->styleSheet().contains("#ff0000"));
    EXPECT_TRUE(window.error->styleSheet().contains("color: #90ee90"));
    EXPECT_TRUE(window.error->font().bold() && window.error->font().italic());

    // The second failure replaces the first one's text and background; messages do not pile up.
    QTest::mouseClick(window.email, Qt::LeftButton);
    EXPECT_EQ(window.error->text(), "Fill the form above to Proceed");
    // X11's purple, the table the form's colour names come from; not the web's #800080.
    EXPECT_TRUE(window.error->styleSheet().contains("#a020f0"));

    // An exception no command foresaw is still one red line, and the window stays usable.
    commands.emailReport = [] { throw std::runtime_error("bad_alloc in the encoder"); };
    // A std::runtime_error carries no failure kind. The window therefore puts its own words before
    // what() and falls back to red, the colour of a plain error.
    ds::FormWindow unforeseen(commands);
    QTest::mouseClick(unforeseen.email, Qt::LeftButton);
    EXPECT_EQ(unforeseen.error->text(), "Command failed: bad_alloc in the encoder");
    EXPECT_TRUE(unforeseen.error->styleSheet().contains("#ff0000"))
        << unforeseen.error->styleSheet().toStdString();

    window.name_field->setText("x");
    // An entry and the listing are both given text, so that finding them empty after the click
    // proves that Clear did it. The text appended here is only filler for that check.
    window.listing().append("1.0 1.0 157 11.918 79.195\n\n");
    QTest::mouseClick(window.clear1, Qt::LeftButton);
    EXPECT_TRUE(window.name_field->text().isEmpty());
    EXPECT_TRUE(window.gp_field->toPlainText().isEmpty());
    EXPECT_EQ(window.error->text(), "Fill the form above to Proceed"); // message stands
}

// Each append continues exactly where the last one stopped. QPlainTextEdit's own appendPlainText
// would begin a new paragraph each time, so callers here supply their own line breaks: "a b", then
// two breaks, then "c" gives one empty line between them.
TEST(FormWindowListing, AppendsAtTheEndWithoutAddingLineBreaks) {
    ds::FormWindow window({});
    window.listing().append("a b");
    window.listing().append("\n\n");
    window.listing().append("c");
    EXPECT_EQ(window.gp_field->toPlainText(), "a b\n\nc");
    window.listing().clear();
    EXPECT_EQ(window.gp_field->toPlainText(), "");
}

} // namespace

namespace {

// rgb.txt as X11 ships it: "R G B<tab>name", names compared without case and spaces.
std::map<std::string, std::string> readRgbTxt(const char* path) {
    // Keys are names in lower case without spaces, so "light green" and "LightGreen" share the key
    // "lightgreen". A file that cannot be opened yields an empty map, not an error.
    std::map<std::string, std::string> colours;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '!')
            continue;
        std::istringstream fields(line);
        int r = 0, g = 0, b = 0;
        // A line that does not start with three numbers is passed over.
        if (!(fields >> r >> g >> b))
            continue;
        std::string name, word;
        // Reading word by word drops the tab and any spaces inside the name.
        while (fields >> word)
            name += word;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 may be.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Room for the hash sign, six hex digits and the closing null. Components from 0 to 255
        // fill two digits each: 144 238 144 becomes #90ee90.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", r, g, b);
        // emplace keeps the first value when two spellings reduce to the same key.
        colours.emplace(name, hex);
    }
    return colours;
}

TEST(X11Colours, EveryNameIsResolvedAsRgbTxtHasIt) {
    const auto rgb = readRgbTxt("/usr/share/X11/rgb.txt");
    // Stops at once when the file is absent or cut short; otherwise each name would fail in turn
    // and hide the real cause.
    ASSERT_GT(rgb.size(), 500u) << "rgb.txt of x11-common is needed";
    for (const std::string& name : ds::x11ColourNames()) {
        // Reduced in the same way as the keys of the map, or the lookup would miss names with
        // spaces or capitals.
        std::string key;
        for (const char c : name)
            if (c != ' ')
                key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // Fatal, because rgb.at below throws for a key that is not there.
        ASSERT_TRUE(rgb.count(key)) << name;
        // An unresolved name turns into "none", which matches no hex value and so shows up as an
        // ordinary mismatch.
        EXPECT_EQ(ds::x11Colour(name).value_or("none"), rgb.at(key)) << name;
    }
    // Spelled as the form spells them, as X11 spells them, or in capitals: one colour.
    const std::pair<const char*, const char*> spellings[] = {
        {"light green", "#90ee90"}, {"LightGreen", "#90ee90"}, {"dark green", "#006400"},
        {"purple", "#a020f0"},      {"Red", "#ff0000"},        {"Black", "#000000"},
    };
    for (const auto& [name, rgbText] : spellings)
        EXPECT_EQ(ds::x11Colour(name).value_or("none"), rgbText) << name;
    // An unknown name gives an empty result, not some default colour.
    EXPECT_FALSE(ds::x11Colour("no such colour"));
}

// Commands name what happened; the window alone decides how it looks.
TEST(FailureColours, EachKindHasItsBackground) {
    // The name is compared with what failureBackground returns and the hex value with what reaches
    // the label. Two kinds share red, so the colour alone does not tell them apart.
    const struct {
        ds::FailureKind kind;
        const char* name;
        const char* rgb;
    } cases[] = {
        {ds::FailureKind::Error, "red", "#ff0000"},
        {ds::FailureKind::UnitUnreachable, "red", "#ff0000"},
        {ds::FailureKind::FormEmpty, "purple", "#a020f0"},
        {ds::FailureKind::Warning, "orange", "#ffa500"},
        {ds::FailureKind::Done, "dark green", "#006400"},
    };
    ds::FormWindow window({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ds::failureBackground(c.kind), c.name);
        window.showStatus("A message", c.kind);
        // The property name is part of the search, so the value must be the background and cannot
        // be satisfied by the text colour.
        EXPECT_TRUE(window.error->styleSheet().contains(QString("background-color: ") + c.rgb))
            << window.error->styleSheet().toStdString();
        EXPECT_TRUE(window.error->styleSheet().contains("color: #90ee90"));
    }
}

// The form is 600 pixels high whatever the fonts: taller lines take room from the listing, which
// stays whole inside the window; only fonts too large for five lines of listing make the window
// grow. The width may follow the fonts.
TEST(FormWindowFonts, TheFormIs600HighAndTheListingTakesUpTheDifference) {
    // A size of 0 keeps the desktop's size, just as an empty family keeps its face. The last
    // member tells which of the two outcomes below is expected: a window of exactly 600, or one
    // that had to grow.
    struct Case {
        const char* family; // empty: the desktop's font
        int points;
        bool fits;
    };
    const Case cases[] = {
        {"", 0, true},
        {"", 8, true},
        {"", 10, true},
        {"", 11, true},
        {"", 12, true},
        {"Liberation Sans", 10, true},
        {"Liberation Serif", 12, true},
        {"DejaVu Sans Mono", 11, true},
        {"", 24, false},
    };
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end of each round; later tests measure their windows with it.
    const QFont desktop = QApplication::font();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.points));
        QFont font = desktop;
        if (*c.family)
            font.setFamily(QString::fromLatin1(c.family));
        if (c.points)
            font.setPointSize(c.points);
        // Set before the window is built, so that the form is laid out with this font from the
        // start. The inner block then destroys the window before the desktop font returns.
        QApplication::setFont(font);
        {
            ds::FormWindow window({});
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const int line = QFontMetrics(window.gp_field->font()).lineSpacing();
            const int listing = window.gp_field->height();
            EXPECT_GE(window.width(), 900);
            // At most 15 lines of text, plus the frame above and below and 8 pixels to spare. With
            // a line of 16 pixels and a frame of 1 that is 240 + 2 + 8 = 250, while the lower
            // bound of five lines is 80.
            EXPECT_LE(listing, line * 15 + 2 * window.gp_field->frameWidth() + 8);
            EXPECT_GE(listing, line * 5);
            EXPECT_LT(window.error->geometry().bottom(), window.gp_field->geometry().top());
            if (c.fits) {
                EXPECT_EQ(window.height(), 600);
                EXPECT_LE(window.gp_field->geometry().bottom(), window.height());
            } else {
                EXPECT_GT(window.height(), 600);
                // Once the window has had to grow, the listing is down to its minimum: at least
                // five lines by the check above, but less than six. Space beyond that would mean
                // the window grew more than it needed to.
                EXPECT_LT(listing, line * 6);
            }
        }
        QApplication::setFont(desktop);
    }
}

// Before any message is shown the label already has the dark green that the Done kind uses, with
// light green text.
TEST(StatusLabelInWindow, InitialColoursAreX11s) {
    ds::FormWindow window({});
    EXPECT_TRUE(window.error->styleSheet().contains("background-color: #006400"));
    EXPECT_TRUE(window.error->styleSheet().contains("color: #90ee90"));
}

// A message of any length leaves the window as it is: what does not fit the label's columns is
// elided, with the whole message as the tooltip.
TEST_F(FormWindowTest, LongMessagesNeverChangeTheWindowsSize) {
    // Pending layout work is finished first, so that the sizes recorded here are the settled ones
    // and later differences come from the messages alone.
    QApplication::processEvents();
    const QSize size = window->size();
    const QSize minimum = window->minimumSize();
    const QRect label = window->error->geometry();

    // Longer than any label could show, and without a space at which it could be broken.
    const std::string longAddress(400, 'a');
    struct Case {
        const char* what;
        std::string text;
        bool elided;
    };
    const Case cases[] = {
        {"short", "Connection Error-Check Units", false},
        {"past the first column", "Setting makerSite is not set (DEPTHSURVEY_MAKER_SITE)", false},
        {"a few words too long",
         "Wi-Fi join failed: the wireless device refused the profile of the unit Tolvane3D", true},
        {"long unit address",
         "Setting unitAddress must be host or host:port, not \"" + longAddress + "\"", true},
        {"many words",
         std::string("Report not sent: ") +
             "the server answered that the message is too large for this account, " +
             "so nothing was sent and the report stays in the working folder as it was; " +
             "check the size limit of the mail server with its administrator",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run on one window in turn, so each message also replaces the one before it.
        // Window size, minimum size and label position are all compared, since a long text could
        // raise the minimum without yet changing the size.
        window->showStatus(c.text, ds::FailureKind::Error);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->minimumSize(), minimum);
        EXPECT_EQ(window->error->geometry(), label);
        // The label keeps the full text and shortens only what it draws, so text() cannot reveal
        // the elision; isElided has to be asked for that.
        EXPECT_EQ(window->error->text().toStdString(), c.text); // the whole message is kept
        EXPECT_EQ(window->error->isElided(), c.elided);
        // A tooltip is expected only when something was cut off; for a message that fits it must
        // be empty.
        EXPECT_EQ(ds::test::shownToolTip(window->error->toolTip()).toStdString(),
                  c.elided ? c.text : "");
        EXPECT_LE(window->error->geometry().right(), window->width());
        EXPECT_LT(window->error->geometry().bottom(), window->gp_field->geometry().top());
    }
    // A short message after a long one: no tooltip left over, still the same size.
    window->showStatus("Fill the form above to Proceed", ds::FailureKind::FormEmpty);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(window->error->toolTip(), QString());
}

TEST_F(FormWindowTest, ProgressShowsInTheLabelsOwnColoursAndGivesBackTheMessage) {
    window->showStatus("Connection Error-Check Units", ds::FailureKind::UnitUnreachable);
    // The whole style is kept, not just the colour, so that the comparison after endProgress
    // catches anything left over from the progress display.
    const QString redStyle = window->error->styleSheet();

    // Progress takes the label's initial dark green even though a red message stands; that message
    // is set aside, not lost.
    window->showProgress("Joining Tolvane3D\u2026 31 s");
    EXPECT_EQ(window->error->text(), QString::fromUtf8("Joining Tolvane3D\u2026 31 s"));
    EXPECT_TRUE(window->error->styleSheet().contains("background-color: #006400"));
    EXPECT_TRUE(window->error->styleSheet().contains("color: #90ee90"));
    EXPECT_TRUE(window->error->font().bold() && window->error->font().italic());
    EXPECT_EQ(window->error->font().pointSize(), 20);
    // A second progress text follows without an end in between. What endProgress brings back must
    // still be the message from before the first one, not "Joining Tolvane3D".
    window->showProgress("Writing the report\u2026");
    window->endProgress();
    EXPECT_EQ(window->error->text(), "Connection Error-Check Units");
    EXPECT_EQ(window->error->styleSheet(), redStyle);
    window->endProgress(); // a second end changes nothing
    EXPECT_EQ(window->error->text(), "Connection Error-Check Units");

    // A failure during progress: its message stands, and a later end does not undo it.
    window->showProgress("Probing the unit\u2026 3 s");
    // A status shown during progress drops the message that was set aside. The endProgress after
    // it has nothing to restore, so the purple message stays and the earlier red one does not
    // return.
    window->showStatus("Fill the form above to Proceed", ds::FailureKind::FormEmpty);
    window->endProgress();
    EXPECT_EQ(window->error->text(), "Fill the form above to Proceed");
    EXPECT_TRUE(window->error->styleSheet().contains("#a020f0"));
}

} // namespace
