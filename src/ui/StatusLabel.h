// The form's status label: shows a message of any length without ever asking the window for
// more room. A message wraps inside the label's width onto at most a fixed number of lines; what
// does not fit is elided, and the whole message is then the label's tooltip. Message and
// tooltip show the text as it is, never as markup.
#pragma once

#include <QLabel>

namespace ds {

class StatusLabel final : public QLabel {
    Q_OBJECT
public:
    // widthText: the text whose width the label asks for (it takes what its cell gives it).
    StatusLabel(const QString& text, QString widthText, int lines, QWidget* parent = nullptr);

    // Sets the message; text() gives it back whole, whatever part of it fits. A cause set for
    // the message before goes with it.
    void setMessage(const QString& text);

    // What lies behind the message shown (the address tried and why it failed), for the
    // tooltip, after the whole message when that does not fit.
    void setCause(const QString& cause);

    // True when the message does not fit the label as it is now and is shown elided.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines that fit the label's contents, the last one elided when the message is longer.
    QStringList fittedLines(bool* elided = nullptr) const;
    void updateToolTip();

    QString widthText_;
    int lines_;
    QString cause_;
};

} // namespace ds
