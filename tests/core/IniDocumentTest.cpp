/*
 * Tests IniDocument on values, on round trips and on whole files. Single raw values go through
 * decodeValue, which gives a value or a refusal. kAwkwardValues is written once by IniDocument and
 * once by QSettings, and must read back the same through entries() both times. The editing tests
 * compare the complete text after set and remove, so a change to another line fails them too, and
 * the last test checks which lines strays() reports.
 */
#include "core/IniDocument.h"

#include "support/TempDir.h"

#include <QSettings>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using ds::IniDocument;

TEST(IniDocument, ValuesAreReadWholeOrRefusedWithAReason) {
    struct Case {
        std::string raw;      // the text after "key="
        const char* expected; // null: refused
        const char* refusal;  // how the reason starts
    };
    // Unquoted commas and semicolons are refused, as the INI format of QSettings gives them a
    // meaning of their own, and quotes do not help a leading @, which must be doubled. Escapes are
    // decoded before the text is judged: \351 is octal for 233, the same é as \xe9, while \t
    // becomes a refused control character and \xd800 half a surrogate pair, which UTF-8 cannot
    // hold. In abc\\xdef the backslash pair comes first, so no hex escape is left. C0 AF is a
    // two-byte form of "/", and F4 90 80 80 would be U+110000, one past the end.
    const std::vector<Case> cases = {
        {"https://maker.example/a", "https://maker.example/a", ""},
        {"  padded value \t", "padded value", ""},
        {"", "", ""},
        {"https://x.example/?a=b#c", "https://x.example/?a=b#c", ""},
        {"Zürich €", "Zürich €", ""},
        {"\"a@example.org, b@example.org\"", "a@example.org, b@example.org", ""},
        {"\"https://maker.example/a;b\"", "https://maker.example/a;b", ""},
        {"\" spaced \"", " spaced ", ""},
        {"\"\\\"Ann, Survey\\\" <ann@example.org>\"", "\"Ann, Survey\" <ann@example.org>", ""},
        {"x\\\"y", "x\"y", ""},
        {"abc\\\\xdef", "abc\\xdef", ""},
        {"caf\\xe9", "café", ""},
        {"caf\\351", "café", ""},
        {"@@Rect", "@Rect", ""},
        {"https://maker.example/a,b", nullptr, "holds a comma: enclose the value in double quotes"},
        {"a@example.org, b@example.org", nullptr, "holds a comma"},
        {"https://maker.example/a;b", nullptr, "holds a semicolon"},
        {"@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\bQPointF\\0@\\0\\0)", nullptr, "starts with @"},
        {"@Rect(1 2 3 4)", nullptr, "starts with @"},
        {"\"@Rect(1 2 3 4)\"", nullptr, "starts with @"},
        {"\"unterminated", nullptr, "has no closing double quote"},
        {"\"a\" b", nullptr, "has text after its closing double quote"},
        {"a\"b", nullptr, "holds a double quote"},
        {"a\\qb", nullptr, "holds the unknown escape \\q"},
        {"a\\", nullptr, "ends with a backslash"},
        {"a\\tb", nullptr, "holds a control character"},
        {"a\\x0b", nullptr, "holds a control character"},
        {"\xff\xfe", nullptr, "is not UTF-8 text"},
        {"\\xd800", nullptr, "is not UTF-8 text"},
        // A sequence cut short is as wrong at the very end as anywhere else.
        {"caf\xE9x", nullptr, "is not UTF-8 text"},
        {"end\xC3", nullptr, "is not UTF-8 text"},
        {"euro\xE2\x82", nullptr, "is not UTF-8 text"},
        {"\"face\xF0\x9F\x98\"", nullptr, "is not UTF-8 text"},
        {"end\xC3\xA9", "end\xC3\xA9", ""},
        {"overlong \xC0\xAF", nullptr, "is not UTF-8 text"},
        {"past U+10FFFF \xF4\x90\x80\x80", nullptr, "is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.raw + "]");
        const auto entry = IniDocument::decodeValue(c.raw);
        if (c.expected) {
            // ASSERT ends the whole test here, as the next line reads the value; the cases after
            // this one are then not run.
            ASSERT_TRUE(entry.value.has_value()) << entry.refusal;
            EXPECT_EQ(*entry.value, c.expected);
            EXPECT_TRUE(entry.refusal.empty());
        } else {
            EXPECT_FALSE(entry.value.has_value()) << *entry.value;
            // rfind from position 0 finds the text at the very start or not at all, so the table
            // needs just the beginning of a reason.
            EXPECT_EQ(entry.refusal.rfind(c.refusal, 0), 0u) << entry.refusal;
        }
    }
}

// Values with characters that mean something in INI text, used by both round-trip tests, so a
// value added here is tested against both writers. The last one is four characters, a backslash
// and x41, and must not come back as "A". @Rect(1 2 3 4) has to be escaped when written, since the
// decoder refuses it as it stands.
const std::vector<std::string> kAwkwardValues = {
    "plain",
    "",
    "a@example.org, b@example.org",
    "\"Ann, Survey\" <ann@example.org>",
    "https://maker.example/a;b",
    "back\\slash\\",
    "@Rect(1 2 3 4)",
    "@@twice",
    " leading and trailing ",
    "key=value#hash",
    "Zürich ünï €",
    "\"",
    "\\x41",
};

TEST(IniDocument, WhatIsWrittenReadsBackUnchanged) {
    for (const auto& value : kAwkwardValues) {
        SCOPED_TRACE("[" + value + "]");
        IniDocument document;
        document.set("makerSite", value);
        // A second document parses the text, so the value really passes through its written form.
        // The empty value must give an entry as well.
        const auto entries = IniDocument(document.text()).entries();
        ASSERT_EQ(entries.size(), 1u) << document.text();
        ASSERT_TRUE(entries[0].value.has_value()) << entries[0].refusal;
        EXPECT_EQ(*entries[0].value, value);
    }
}

// Files saved by earlier versions came from the toolkit's INI writer: they read back the same.
TEST(IniDocument, FilesOfTheToolkitsWriterReadBackTheSame) {
    ds::test::TempDir dir;
    const auto path = dir.path() / "toolkit.ini";
    {
        // QSettings writes its pending values to the file at the latest when it is destroyed, so
        // this block has to end before the file is read.
        QSettings ini(QString::fromStdString(path.string()), QSettings::IniFormat);
        for (std::size_t i = 0; i < kAwkwardValues.size(); ++i)
            ini.setValue(QStringLiteral("v%1").arg(i), QString::fromStdString(kAwkwardValues[i]));
    }
    const auto entries = IniDocument(ds::test::readFile(path)).entries();
    ASSERT_EQ(entries.size(), kAwkwardValues.size()) << ds::test::readFile(path);
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.key);
        // The key carries the index, "v10" giving 10, so the order in which the writer puts the
        // keys does not matter. The check below keeps an unexpected key from reading past the
        // values.
        const auto index = std::stoul(entry.key.substr(1));
        ASSERT_LT(index, kAwkwardValues.size());
        ASSERT_TRUE(entry.value.has_value()) << entry.refusal;
        EXPECT_EQ(*entry.value, kAwkwardValues[index]);
    }
}

TEST(IniDocument, EditingKeepsEveryOtherLine) {
    struct Case {
        const char* name;
        std::string before;
        std::string after; // after set("smtpServer", "new.example") and remove("unitKey")
    };
    // The edit touches lines of [General] and nothing else: smtpServer under [Other] stays, and so
    // does the unquoted comma in makerSite, which decodeValue would refuse. A new key goes right
    // after the last setting of the section, before comments and blank lines that follow. If the
    // section is missing, it is added at the end, after a blank line unless the file is empty. In
    // the case of the lone carriage return, the added LF completes it to CR LF, while the new line
    // ends in LF like the first one.
    const std::vector<Case> cases = {
        {"empty file", "", "[General]\nsmtpServer=new.example\n"},
        {"replaced in place, comments and other keys kept, each line its own line end",
         "; written by hand\r\n[General]\nfromaddr=a@example.org\nsmtpServer=old.example\n"
         "makerSite=https://x/a,b\n\n[Other]\nsmtpServer=elsewhere\n",
         "; written by hand\r\n[General]\nfromaddr=a@example.org\nsmtpServer=new.example\n"
         "makerSite=https://x/a,b\n\n[Other]\nsmtpServer=elsewhere\n"},
        {"byte order mark and CRLF kept, a new line ends like the others",
         "\xEF\xBB\xBF[General]\r\nfromaddr=x\r\nunitKey=12345678\r\n; Zürich\r\n",
         "\xEF\xBB\xBF[General]\r\nfromaddr=x\r\nsmtpServer=new.example\r\n; Zürich\r\n"},
        {"CRLF file without [General]", "; note\r\n",
         "; note\r\n\r\n[General]\r\nsmtpServer=new.example\r\n"},
        {"no line end after the last line, kept so", "[General]\nsmtpServer=old\n; end",
         "[General]\nsmtpServer=new.example\n; end"},
        {"a line after the last one gets a line end", "[General]\r\nfromaddr=x",
         "[General]\r\nfromaddr=x\r\nsmtpServer=new.example\r\n"},
        {"a carriage return alone before the end", "[General]\nfromaddr=x\r",
         "[General]\nfromaddr=x\r\nsmtpServer=new.example\n"},
        {"repeats collapse into the last",
         "[General]\nsmtpServer=one\nfromaddr=x\nsmtpServer=two\n",
         "[General]\nfromaddr=x\nsmtpServer=new.example\n"},
        {"new key after the last setting of [General]",
         "[General]\nfromaddr=x\n; note\n\n[Other]\nk=v\n",
         "[General]\nfromaddr=x\nsmtpServer=new.example\n; note\n\n[Other]\nk=v\n"},
        {"new key under an empty [General]", "[Other]\nk=v\n[General]\n",
         "[Other]\nk=v\n[General]\nsmtpServer=new.example\n"},
        {"keys before any section count as [General]", "fromaddr=x\n[Other]\nk=v\n",
         "fromaddr=x\nsmtpServer=new.example\n[Other]\nk=v\n"},
        {"only comments", "; mapBase=https://maps.example\n",
         "; mapBase=https://maps.example\n\n[General]\nsmtpServer=new.example\n"},
        {"secret typed by hand is taken out", "[General]\nunitKey=12345678\nfromaddr=x\n",
         "[General]\nfromaddr=x\nsmtpServer=new.example\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument document(c.before);
        document.set("smtpServer", "new.example");
        // Where a case has no unitKey, this must change nothing.
        document.remove("unitKey");
        EXPECT_EQ(document.text(), c.after);
    }
}

// A file that a broken script appended to on every run: however many repeats there are, they
// collapse in one pass, so saving one setting never holds the window.
TEST(IniDocument, AnyNumberOfRepeatsCollapses) {
    // Nothing here measures time. Work that went through the rest of the file again for each
    // repeat would show as a very long run.
    constexpr int kRepeats = 300'000;
    std::string before = "[General]\n";
    std::string after = before;
    for (int i = 0; i < kRepeats; ++i) {
        const std::string note = "; run " + std::to_string(i) + "\n";
        before += "smtpServer=old.example\nunitKey=12345678\n" + note;
        after += note;
        // The settings of a run stand before its note, so those of the last run, 299999, come
        // right after the note of run 299998, which was just added.
        if (i == kRepeats - 2)
            after += "smtpServer=new.example\n"; // where the last repeat stood
    }
    IniDocument document(before);
    document.set("smtpServer", "new.example");
    document.remove("unitKey");
    const auto text = document.text();
    // std::mismatch below reads as many bytes from after as text has, so the sizes must be equal
    // before it runs.
    ASSERT_EQ(text.size(), after.size());
    // EXPECT_EQ would print both texts, millions of bytes, on a failure; this gives the place of
    // the first difference.
    EXPECT_TRUE(text == after) << "the first difference is at byte "
                               << std::mismatch(text.begin(), text.end(), after.begin()).first -
                                      text.begin();
}

TEST(IniDocument, LinesThatAreNoSettingAreNamed) {
    const IniDocument document("[General]\nfromaddr=x\nno equals sign\n=nokey\n[broken\n"
                               "[Mail]\nsmtpServer=m\n");
    const auto strays = document.strays();
    // Lines count from 1 and section headers count too. The setting in [Mail] is well formed but
    // outside [General], so it is a stray that keeps its key and section, while the header [Mail]
    // itself is not reported.
    ASSERT_EQ(strays.size(), 4u);
    EXPECT_EQ(strays[0].line, 3);
    EXPECT_EQ(strays[0].key, "");
    EXPECT_EQ(strays[1].line, 4);
    EXPECT_EQ(strays[2].line, 5);
    EXPECT_EQ(strays[3].line, 7);
    EXPECT_EQ(strays[3].key, "smtpServer");
    EXPECT_EQ(strays[3].section, "Mail");
    // Strays do not appear among the entries, so the one setting of [General] is left.
    const auto entries = document.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "fromaddr");
}

} // namespace
