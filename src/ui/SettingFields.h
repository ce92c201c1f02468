// The editor of one plain setting in the settings dialog, made for the setting's kind: a line,
// a choice, a spin box or a path with a Browse… button. Each keeps the text it was opened with
// until the operator changes the value, so an untouched field saves nothing.
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ds {

struct SettingInfo;

class SettingField : public QWidget {
    Q_OBJECT
public:
    // The setting's text as it now stands: the opening text itself while the value is as it was.
    virtual QString text() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool isReadOnly() const = 0;
    // The widget that takes the focus and the tooltip: it carries the setting's name.
    virtual QWidget* editor() const = 0;

protected:
    using QWidget::QWidget;
};

// A field for info's kind, showing text: also a text the widget cannot hold (a choice the
// setting does not offer, a number out of its range), shown as it stands.
SettingField* makeSettingField(const SettingInfo& info, const QString& text, QWidget* parent);

// A line of text; secrets use it too.
class LineSettingField final : public SettingField {
    Q_OBJECT
public:
    LineSettingField(const SettingInfo& info, const QString& text, QWidget* parent);
    QString text() const override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    QWidget* editor() const override;
    QLineEdit* line() const { return line_; }

private:
    QLineEdit* line_;
};

// One of the setting's choices; a value it does not offer stays listed last until another is
// chosen.
class ChoiceSettingField final : public SettingField {
    Q_OBJECT
public:
    ChoiceSettingField(const SettingInfo& info, const QString& text, QWidget* parent);
    QString text() const override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    QWidget* editor() const override;

private:
    QComboBox* box_;
};

// A whole number within the setting's range. A text outside it ("-5", a refused "70000") is
// shown as it stands, one step below the range as the box's special text, and given back
// unchanged until the operator steps into the range.
class NumberSettingField final : public SettingField {
    Q_OBJECT
public:
    NumberSettingField(const SettingInfo& info, const QString& text, QWidget* parent);
    QString text() const override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    QWidget* editor() const override;

private:
    QSpinBox* spin_;
    QString opening_;
    int openingValue_ = 0; // the step that stands for the opening text
};

// A path typed or picked with "Browse…": a file or a folder as the setting's kind says.
class PathSettingField final : public SettingField {
    Q_OBJECT
public:
    PathSettingField(const SettingInfo& info, const QString& text, QWidget* parent);
    QString text() const override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    QWidget* editor() const override;
    QLineEdit* line() const { return line_; }

private:
    void browse();

    QLineEdit* line_;
    QPushButton* browse_;
    bool folder_;
};

} // namespace ds
