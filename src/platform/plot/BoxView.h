// The orthographic view of the 3-D plot area's box: model space [-0.5, 0.5] across both
// horizontal directions and [-halfHeight, halfHeight] upwards, seen from an elevation and an
// azimuth, and mapped to pixels so that the box's outline fills a given rectangle.
#pragma once

#include <QPointF>
#include <QRectF>

namespace ds::plot {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class Projection {
public:
    Projection(double elevationDeg, double azimuthDeg);
    // Screen coordinates with y growing upwards, before any fitting.
    QPointF screen(const Vec3& p) const;
    // Larger is nearer to the eye.
    double nearness(const Vec3& p) const;
    const Vec3& towardsEye() const { return towardsEye_; }

private:
    Vec3 right_{};
    Vec3 up_{};
    Vec3 towardsEye_{};
};

// A data range laid onto one side of the box.
struct Span {
    double low = 0.0;
    double high = 1.0;
    // Data value to box coordinate in [-half, half]; the middle for an empty range.
    double box(double value, double half) const;
};

class BoxView {
public:
    // Scaled across and up separately, as a 2-D plot area stretches its data to fill it.
    BoxView(const Projection& projection, double halfHeight, const QRectF& target);

    QPointF toPixel(const Vec3& p) const;
    // The projected box's outline in pixels: the target rectangle.
    QRectF boxBounds() const { return target_; }
    const Projection& projection() const { return projection_; }
    double halfHeight() const { return halfHeight_; }

private:
    Projection projection_;
    double halfHeight_;
    QRectF target_;
    QPointF boxCentre_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};

} // namespace ds::plot
