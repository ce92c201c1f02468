/*
 * Builds the editor widget that fits a setting's kind and hands the setting's text back through
 * one common interface. makeSettingField picks the class; each constructor then puts its inner
 * widget in a marginless row, names it after the setting and makes it the focus proxy, so focusing
 * the field focuses the widget inside. Line and path fields return whatever the line holds, while
 * choice and number fields take extra care with a text they cannot represent, so that it survives
 * unless the operator changes it. The path field's picker runs without blocking and writes into
 * the same line that typing does.
 */
#include "ui/SettingFields.h"

#include "core/NumberParse.h"
#include "core/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

namespace ds {

namespace {

// The wheel turns a value only once the field has the focus: scrolling the dialog over a spin
// box or a choice moves the dialog, never the value.
template <typename Widget> class FocusedWheel final : public Widget {
public:
    explicit FocusedWheel(QWidget* parent) : Widget(parent) {
        // Not WheelFocus: a wheel turn on the way down the dialog takes no focus either.
        this->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // An ignored event travels on to the parent widget, which is what lets the surroundings
        // scroll.
        if (this->hasFocus())
            Widget::wheelEvent(event);
        else
            event->ignore();
    }
};

// The layout is installed on owner and belongs to it, so callers only add widgets. Without margins
// the field takes no more room than what it holds.
QHBoxLayout* bareRow(QWidget* owner) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

SettingField* makeSettingField(const SettingInfo& info, const QString& text, QWidget* parent) {
    switch (info.kind) {
    case SettingKind::Choice:
        return new ChoiceSettingField(info, text, parent);
    case SettingKind::WholeNumber:
        return new NumberSettingField(info, text, parent);
    case SettingKind::File:
    case SettingKind::Folder:
        return new PathSettingField(info, text, parent);
    // Text shares the return below, which also serves a kind that has no case here.
    case SettingKind::Text:
        break;
    }
    return new LineSettingField(info, text, parent);
}

LineSettingField::LineSettingField(const SettingInfo& info, const QString& text, QWidget* parent)
    : SettingField(parent), line_(new QLineEdit(text, this)) {
    line_->setObjectName(QString::fromLatin1(info.name));
    // Shows the start of a text too long for the line, not its end.
    line_->setCursorPosition(0);
    bareRow(this)->addWidget(line_);
    setFocusProxy(line_);
}

QString LineSettingField::text() const {
    return line_->text();
}

void LineSettingField::setReadOnly(bool readOnly) {
    line_->setReadOnly(readOnly);
}

bool LineSettingField::isReadOnly() const {
    return line_->isReadOnly();
}

QWidget* LineSettingField::editor() const {
    return line_;
}

ChoiceSettingField::ChoiceSettingField(const SettingInfo& info, const QString& text,
                                       QWidget* parent)
    : SettingField(parent), box_(new FocusedWheel<QComboBox>(this)) {
    box_->setObjectName(QString::fromLatin1(info.name));
    for (const char* choice : info.choices)
        box_->addItem(QString::fromLatin1(choice));
    // Whole text and case must both match: where "auto" is offered, "Auto" is not found and
    // becomes an extra last entry.
    int index = box_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        // Kept as it stands, so that merely opening the dialog changes nothing.
        box_->addItem(text);
        index = box_->count() - 1;
    }
    box_->setCurrentIndex(index);
    auto* row = bareRow(this);
    row->addWidget(box_);
    row->addStretch(1);
    setFocusProxy(box_);
}

QString ChoiceSettingField::text() const {
    return box_->currentText();
}

void ChoiceSettingField::setReadOnly(bool readOnly) {
    // A combo box has no read-only mode, so disabling it stands in for one, and isReadOnly() reads
    // the same flag back.
    box_->setEnabled(!readOnly);
}

bool ChoiceSettingField::isReadOnly() const {
    return !box_->isEnabled();
}

QWidget* ChoiceSettingField::editor() const {
    return box_;
}

NumberSettingField::NumberSettingField(const SettingInfo& info, const QString& text,
                                       QWidget* parent)
    : SettingField(parent), spin_(new FocusedWheel<QSpinBox>(this)), opening_(text) {
    spin_->setObjectName(QString::fromLatin1(info.name));
    // The spin box counts in int, so both bounds, and minimum - 1 as well, must fit one.
    const int minimum = static_cast<int>(info.minimum);
    const int maximum = static_cast<int>(info.maximum);
    const auto parsed = parseWholeNumber(text.toStdString());
    const auto* number = std::get_if<std::int64_t>(&parsed);
    // number is null when the text did not parse. The range is checked on the 64-bit value before
    // the cast, so a huge number cannot wrap round into the range.
    if (number && *number >= minimum && *number <= maximum) {
        spin_->setRange(minimum, maximum);
        openingValue_ = static_cast<int>(*number);
    } else {
        // One step below the range stands for the text as it was found.
        spin_->setRange(minimum - 1, maximum);
        // With a range of 1 to 100 and the text "500", the box runs from 0 to 100, stands at 0 and
        // displays "500". An empty special text would make the box show the bare number, hence the
        // wording for an empty setting; text() still gives back the empty one.
        spin_->setSpecialValueText(text.isEmpty() ? QStringLiteral("not read") : text);
        openingValue_ = minimum - 1;
    }
    // Has to follow setRange(), since the box clamps a value to the range it has at that moment.
    spin_->setValue(openingValue_);
    // Wide enough for the largest value, whatever the font.
    spin_->setMinimumWidth(
        spin_->fontMetrics().horizontalAdvance(QString::number(maximum) + QStringLiteral("00")) +
        spin_->sizeHint().height());
    auto* row = bareRow(this);
    row->addWidget(spin_);
    row->addStretch(1);
    setFocusProxy(spin_);
}

QString NumberSettingField::text() const {
    // Compares values, not edits: stepping away and back to the opening value gives the opening
    // text again, exactly as it was written.
    return spin_->value() == openingValue_ ? opening_ : QString::number(spin_->value());
}

void NumberSettingField::setReadOnly(bool readOnly) {
    spin_->setReadOnly(readOnly);
}

bool NumberSettingField::isReadOnly() const {
    return spin_->isReadOnly();
}

QWidget* NumberSettingField::editor() const {
    return spin_;
}

PathSettingField::PathSettingField(const SettingInfo& info, const QString& text, QWidget* parent)
    : SettingField(parent), line_(new QLineEdit(text, this)),
      browse_(new QPushButton(QStringLiteral("Browse\u2026"), this)),
      folder_(info.kind == SettingKind::Folder) {
    line_->setObjectName(QString::fromLatin1(info.name));
    line_->setCursorPosition(0);
    browse_->setObjectName(QString::fromLatin1(info.name) + QStringLiteral("Browse"));
    auto* row = bareRow(this);
    row->addWidget(line_, 1);
    row->addWidget(browse_);
    setFocusProxy(line_);
    connect(browse_, &QPushButton::clicked, this, &PathSettingField::browse);
}

QString PathSettingField::text() const {
    return line_->text();
}

void PathSettingField::setReadOnly(bool readOnly) {
    line_->setReadOnly(readOnly);
    // Browse has to be switched off too, because a picked path is set by code, which a read-only
    // line does not stop.
    browse_->setEnabled(!readOnly);
}

bool PathSettingField::isReadOnly() const {
    return line_->isReadOnly();
}

QWidget* PathSettingField::editor() const {
    return line_;
}

void PathSettingField::browse() {
    // Opens where the present value is, so a small change is a short walk.
    const QFileInfo current(line_->text());
    // A folder setting starts in the folder itself, a file setting in the one that holds it:
    // "/data/maps/a.txt" starts in "/data/maps". An empty line or a folder that does not exist
    // starts at home.
    QString start = folder_ ? current.absoluteFilePath() : current.absolutePath();
    if (line_->text().isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    auto* picker = new QFileDialog(
        this, folder_ ? QStringLiteral("Choose a folder") : QStringLiteral("Choose a file"), start);
    picker->setObjectName(line_->objectName() + QStringLiteral("Picker"));
    // open() returns at once, so the picker must outlive this call; it deletes itself on closing,
    // or goes with this field as its child.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    if (folder_) {
        picker->setFileMode(QFileDialog::Directory);
        picker->setOption(QFileDialog::ShowDirsOnly);
    } else {
        picker->setFileMode(QFileDialog::ExistingFile);
        if (!line_->text().isEmpty())
            picker->selectFile(current.fileName());
    }
    // Cancelling emits no fileSelected, so the line then keeps its text.
    connect(picker, &QFileDialog::fileSelected, this, [this](const QString& path) {
        line_->setText(QDir::toNativeSeparators(path));
        line_->setCursorPosition(0);
    });
    picker->open();
}

} // namespace ds
