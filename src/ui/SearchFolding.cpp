#include "ui/SearchFolding.h"

#include <algorithm>

namespace ds {
namespace {

// Letters that carry their mark in themselves: Unicode gives them no decomposition to take it
// off.
QString withoutBuiltInMark(QChar c) {
    switch (c.unicode()) {
    case 0x0141: // Ł
    case 0x0142:
        return QStringLiteral("l");
    case 0x00D8: // Ø
    case 0x00F8:
        return QStringLiteral("o");
    case 0x0110: // Đ
    case 0x0111:
        return QStringLiteral("d");
    case 0x0126: // Ħ
    case 0x0127:
        return QStringLiteral("h");
    case 0x0131:
        return QStringLiteral("i"); // dotless i
    case 0x00DF:
        return QStringLiteral("ss");
    case 0x00C6: // Æ
    case 0x00E6:
        return QStringLiteral("ae");
    case 0x0152: // Œ
    case 0x0153:
        return QStringLiteral("oe");
    default:
        return {};
    }
}

} // namespace

QString foldForSearch(const QString& text) {
    // Plain ASCII has nothing to decompose and no marks: only its case to fold. Most names and
    // places are, and a long listing folds every row.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toCaseFolded();
    // Compatibility decomposition also turns ligatures and full-width forms into plain letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        const QString plain = withoutBuiltInMark(c);
        if (plain.isEmpty())
            folded += c;
        else
            folded += plain;
    }
    return folded.toCaseFolded();
}

} // namespace ds
