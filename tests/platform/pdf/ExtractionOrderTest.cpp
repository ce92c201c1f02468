// The order of a shaped line's invisible text: right-to-left stretches turned around, ended by
// a left-to-right mark where neutral characters follow them.
#include "platform/pdf/ExtractionOrder.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::u32string u32(const char* utf8) {
    return QString::fromUtf8(utf8).toStdU32String();
}

// Spells the invisible mark out, so that expected texts can show it and a failed comparison prints
// it.
std::string utf8(const std::u32string& text) {
    return QString::fromStdU32String(text).replace(QChar(0x200E), "<LRM>").toStdString();
}

TEST(ExtractionOrder, RightToLeftStretchesAreTurnedAroundAndEndedBeforeNeutrals) {
    struct Case {
        const char* name;
        const char* logical;
        const char* layer; // <LRM>: U+200E
    };
    // Spaces between right-to-left words belong to the stretch, so two words swap places as well
    // as being turned around. A comma or hyphen between such words splits it: each side is turned
    // on its own, the sides keep their order and no mark is added at the split. In the row with
    // 12, both names are turned, the comma stays between them, and the mark comes only after the
    // second name, before the space and the number.
    const std::vector<Case> cases = {
        {"Latin and digits stay", "Ahmed 42 (x)", "Ahmed 42 (x)"},
        {"Tamil with a Latin place stays", "முருகன் (Chennai)", "முருகன் (Chennai)"},
        {"a right-to-left text alone", "דוד כהן", "ןהכ דוד"},
        {"a digit ends the stretch at its last letter", "محمد علي 42 Ahmed",
         "يلع دمحم<LRM> 42 Ahmed"},
        {"a caption before it stays", "Name: כהן 7", "Name: ןהכ<LRM> 7"},
        {"a comma is a number's punctuation", "אבי, דני 12", "יבא, ינד<LRM> 12"},
        {"a bracket after it is neutral", "(תל אביב-יפו)", "(ביבא לת-ופי<LRM>)"},
        {"Arabic-Indic digits end it too", "فاطمة ٤٢", "ةمطاف<LRM> ٤٢"},
        {"marks go with their letter", "مُد x", "دُم<LRM> x"},
        {"a stretch right before a letter needs no mark", "שלוםabc", "םולשabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(ds::extractionOrder(u32(c.logical))),
                  QString::fromUtf8(c.layer).toStdString());
    }
}

} // namespace
