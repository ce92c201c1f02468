/*
 * Drives real form windows with simulated keys and clicks and reads the results back from their
 * public widgets. The fixture shows and activates a window with no commands set, for the layout,
 * focus and entry tests; the command and listing tests build windows of their own. ds::insert is
 * called directly to see what it returns and where it leaves the focus. Failures are followed from
 * the throwing command, through a button click, to the text and style of the error label.
 */
#include "app/FormWindow.h"

#include "core/CommandFailure.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FormWindowTest : public ::testing::Test {
protected:
    // Focus can only be checked in an active window: QApplication::focusWidget() is null while the
    // program has none. The ASSERT makes a failed activation skip the test body, so the focus
    // checks do not fail for that reason.
    void SetUp() override {
        window = std::make_unique<ds::FormWindow>(commands);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Adds to what the entry already holds, so a test that reuses an entry has to clear it first.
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
    // 900 by 600 unless the fonts of this desktop need more room for the grid.
    EXPECT_GE(window->width(), 900);
    EXPECT_EQ(window->height(), 600);
    EXPECT_EQ(window->heading->text(), "Input");
    EXPECT_EQ(window->clear1->text(), "Clear       ");
    EXPECT_EQ(window->scan->text(), "Profile Scan");
    EXPECT_EQ(window->email->text(), "Send Report ");
    EXPECT_EQ(window->geo->text(), "Geo-Location ");
    EXPECT_EQ(window->error->text(), "For any error message-see here");
    const QFont font = window->error->font();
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

TEST_F(FormWindowTest, EnterMovesTheFocusAsTheTableSays) {
    // Each row sets its own starting focus, so the rows do not depend on one another. Enter goes
    // from sem_field straight to form_no_field, yet maX_field still leads on when the focus was
    // put there some other way.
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

TEST_F(FormWindowTest, TabVisitsTheEntriesInFormOrder) {
    window->name_field->setFocus();
    const QLineEdit* order[] = {window->course_field,     window->sem_field,
                                window->maX_field,        window->form_no_field,
                                window->contact_no_field, window->email_id_field,
                                window->address_field};
    for (const QLineEdit* next : order) {
        // The key goes to whichever widget has the focus now, so one wrong stop can throw off the
        // steps after it. Unlike Enter, Tab does stop at maX_field.
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), next);
    }
}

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
        // Empties the entry filled in the round before, so that a result of 1 can only come from
        // this round's space.
        window->clear();
        window->maX_field->setFocus();
        type(entry, " ");
        // type() left the focus in name_field, where insert is expected to put it. Moving it away
        // first lets the focus check below prove that insert moved it.
        if (entry == window->name_field)
            window->maX_field->setFocus();
        EXPECT_EQ(ds::insert(*window), 1);
        EXPECT_EQ(focused(), window->name_field);
    }
}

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
        throw ds::CommandFailure("Connection Error-Check Units", "red");
        afterFailureRan = true;
    };
    commands.emailReport = [] {
        throw ds::CommandFailure("Fill the form above to Proceed", "purple");
    };
    ds::FormWindow window(commands);
    window.show();

    QTest::mouseClick(window.scan, Qt::LeftButton);
    EXPECT_FALSE(afterFailureRan);
    EXPECT_EQ(window.error->text(), "Connection Error-Check Units");
    // The style sheet holds the failure's colour name as hex: "red" becomes #ff0000 here and
    // "purple" becomes #800080 below.
    EXPECT_TRUE(window.error->styleSheet().contains("#ff0000"));
    EXPECT_TRUE(window.error->styleSheet().contains("color: #90ee90"));
    EXPECT_TRUE(window.error->font().bold() && window.error->font().italic());

    QTest::mouseClick(window.email, Qt::LeftButton);
    EXPECT_EQ(window.error->text(), "Fill the form above to Proceed");
    EXPECT_TRUE(window.error->styleSheet().contains("#800080"));

    // An exception no command foresaw is still one red line, and the window stays usable.
    commands.emailReport = [] { throw std::runtime_error("bad_alloc in the encoder"); };
    // The changed command is tried in a second window, so the first one keeps its purple message
    // for the check that clearing leaves it alone.
    ds::FormWindow unforeseen(commands);
    QTest::mouseClick(unforeseen.email, Qt::LeftButton);
    EXPECT_EQ(unforeseen.error->text(), "Command failed: bad_alloc in the encoder");
    EXPECT_TRUE(unforeseen.error->styleSheet().contains("#ff0000"))
        << unforeseen.error->styleSheet().toStdString();

    window.name_field->setText("x");
    window.listing().append("1.0 1.0 157 11.918 79.195\n\n");
    QTest::mouseClick(window.clear1, Qt::LeftButton);
    EXPECT_TRUE(window.name_field->text().isEmpty());
    EXPECT_TRUE(window.gp_field->toPlainText().isEmpty());
    EXPECT_EQ(window.error->text(), "Fill the form above to Proceed"); // message stands
}

TEST(FormWindowListing, AppendsAtTheEndWithoutAddingLineBreaks) {
    ds::FormWindow window({});
    window.listing().append("a b");
    // Starting a new paragraph on every append, as QPlainTextEdit::appendPlainText does, would put
    // extra breaks around this piece. The text must end up with just the two line breaks given
    // here.
    window.listing().append("\n\n");
    window.listing().append("c");
    EXPECT_EQ(window.gp_field->toPlainText(), "a b\n\nc");
    window.listing().clear();
    EXPECT_EQ(window.gp_field->toPlainText(), "");
}

} // namespace
