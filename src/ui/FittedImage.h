// An image that fits its place, whole and undistorted, or shows at its own size (1:1) in a
// scrolled view, as the operator chooses.
#pragma once

#include <QPixmap>
#include <QScrollArea>

namespace ds {

class FittedImage final : public QScrollArea {
    Q_OBJECT
public:
    explicit FittedImage(QPixmap image, QWidget* parent = nullptr);

    void setActualSize(bool actual);
    bool actualSize() const { return actual_; }
    // Where the image is drawn, in the coordinates of the scroll area's viewport.
    QRect shownRect() const;

private:
    class Canvas;
    Canvas* canvas_;
    bool actual_ = false;
};

} // namespace ds
