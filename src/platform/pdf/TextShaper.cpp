#include "platform/pdf/TextShaper.h"

#include "platform/pdf/ShapingFaces.h"
#include "platform/pdf/Utf8Text.h"

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <cstdio>

namespace ds {
namespace {

// Shaped at a size where the font's units are barely rounded, without hinting, then scaled to
// the cell's size: the outlines and advances are then those of the design, as in print.
constexpr int kShapingPixels = 1000;

// The font database warns on stderr each time the cell's own face is asked for a script it
// does not have, before it falls back to the next family; that is the expected course here, not
// something to tell the operator.
QtMessageHandler previousHandler = nullptr;

void dropFallbackNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("  OpenType support missing for")))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

class FallbackNotesDropped {
public:
    FallbackNotesDropped() { previousHandler = qInstallMessageHandler(&dropFallbackNotes); }
    ~FallbackNotesDropped() { qInstallMessageHandler(previousHandler); }
    FallbackNotesDropped(const FallbackNotesDropped&) = delete;
    FallbackNotesDropped& operator=(const FallbackNotesDropped&) = delete;
};

class QtTextShaper final : public TextShaper {
public:
    ShapedText shape(std::u32string_view text, const PdfFont& font) override {
        ShapedText shaped;
        FamilyChoice choice = faces_.choose(text, font.family, font.style);
        shaped.missing = choice.missing;

        // A character no face has, or a control character, shows as the replacement glyph.
        QString shown;
        for (char32_t c : text) {
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || choice.missing.count(c))
                c = kReplacementCharacter;
            const char32_t one[] = {c};
            shown += QString::fromUcs4(one, 1);
        }

        QFont qfont;
        qfont.setFamilies(choice.families);
        qfont.setPixelSize(kShapingPixels);
        qfont.setBold(font.style == FontStyle::Bold);
        qfont.setItalic(font.style == FontStyle::Italic);
        qfont.setHintingPreference(QFont::PreferNoHinting);
        qfont.setStyleHint(font.family == FontFamily::Times ? QFont::Serif : QFont::SansSerif);

        const FallbackNotesDropped quiet;
        QTextLayout layout(shown, qfont);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e9);
        layout.endLayout();
        if (!line.isValid())
            return shaped;

        const double scale = font.sizePt / kShapingPixels;
        const qreal baseline = line.ascent();
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
                glyph.translate(positions[i].x(), positions[i].y() - baseline);
                outline.addPath(glyph);
            }
        }
        QTransform toPoints;
        toPoints.scale(scale, scale);
        shaped.outline = toPoints.map(outline);
        shaped.outline.setFillRule(Qt::WindingFill);
        shaped.advance = line.horizontalAdvance() * scale;
        return shaped;
    }

private:
    ShapingFaces faces_;
};

} // namespace

std::unique_ptr<TextShaper> systemTextShaper() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<QtTextShaper>();
}

} // namespace ds
