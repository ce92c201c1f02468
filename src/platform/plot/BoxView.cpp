/*
 * Turns an elevation and an azimuth into three axes, projects model points onto them by dot
 * products, and fits the result to a pixel rectangle. A view measures the projected box once, when
 * it is made, and keeps the centre and scales that each later pixel conversion uses.
 */
#include "platform/plot/BoxView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ds::plot {
namespace {

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

Projection::Projection(double elevationDeg, double azimuthDeg) {
    const double el = elevationDeg * std::numbers::pi / 180.0;
    const double az = azimuthDeg * std::numbers::pi / 180.0;
    // The three are unit vectors at right angles: at elevation 0 and azimuth 0 the eye is on +x,
    // with +y to the right and +z up.
    right_ = {-std::sin(az), std::cos(az), 0.0};
    up_ = {-std::sin(el) * std::cos(az), -std::sin(el) * std::sin(az), std::cos(el)};
    towardsEye_ = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
}

QPointF Projection::screen(const Vec3& p) const {
    return {dot(p, right_), dot(p, up_)};
}

double Projection::nearness(const Vec3& p) const {
    return dot(p, towardsEye_);
}

double Span::box(double value, double half) const {
    // Not clamped: with a range of 0 to 10 and half 0.5, 5 gives 0 and 15 gives 1.0, outside the
    // box.
    return high > low ? -half + 2.0 * half * (value - low) / (high - low) : 0.0;
}

BoxView::BoxView(const Projection& projection, double halfHeight, const QRectF& target)
    : projection_(projection), halfHeight_(halfHeight), target_(target) {
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
    // The projection is linear, so the extremes lie at the eight corners.
    for (const double cx : {-0.5, 0.5})
        for (const double cy : {-0.5, 0.5})
            for (const double cz : {-halfHeight, halfHeight}) {
                const QPointF s = projection.screen({cx, cy, cz});
                left = std::min(left, s.x());
                right = std::max(right, s.x());
                bottom = std::min(bottom, s.y());
                top = std::max(top, s.y());
            }
    boxCentre_ = QPointF((left + right) / 2.0, (bottom + top) / 2.0);
    // Seen edge-on a side has no extent; the mapping then only centres it.
    scaleX_ = right > left ? target.width() / (right - left) : 1.0;
    scaleY_ = top > bottom ? target.height() / (top - bottom) : 1.0;
}

QPointF BoxView::toPixel(const Vec3& p) const {
    const QPointF s = projection_.screen(p);
    const QPointF centre = target_.center();
    // Pixel rows grow downwards but screen y grows upwards, hence the minus.
    return {centre.x() + (s.x() - boxCentre_.x()) * scaleX_,
            centre.y() - (s.y() - boxCentre_.y()) * scaleY_};
}

} // namespace ds::plot
