#include "platform/plot/BandOutline.h"

#include <cstddef>
#include <map>
#include <tuple>
#include <utility>

namespace ds::plot {
namespace {

using Point = std::pair<double, double>;
using Edge = std::pair<Point, Point>;

Point key(const QPointF& p) {
    return {p.x(), p.y()};
}

} // namespace

QPainterPath bandOutline(const std::vector<QPolygonF>& pieces) {
    // Each piece closes back to its first point, as the path would close it.
    std::map<Edge, int> open; // edges kept so far, with how many times each is kept
    std::vector<Edge> order;  // the kept edges in the order they came, for a stable result
    for (const QPolygonF& piece : pieces) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const Point a = key(piece[i]);
            const Point b = key(piece[(i + 1) % piece.size()]);
            const auto reverse = open.find({b, a});
            if (reverse != open.end() && reverse->second > 0) {
                --reverse->second;
                continue;
            }
            ++open[{a, b}];
            order.push_back({a, b});
        }
    }

    // What is left has as many edges into every point as out of it, so it falls apart into
    // closed loops: follow edges from a start until the walk is back there.
    std::multimap<Point, std::size_t> leaving;
    std::vector<bool> used(order.size(), false);
    for (std::size_t e = 0; e < order.size(); ++e) {
        auto kept = open.find(order[e]);
        if (kept->second == 0) {
            used[e] = true; // cancelled by a later opposite edge
            continue;
        }
        --kept->second;
        leaving.emplace(order[e].first, e);
    }

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t first = 0; first < order.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        const Point start = order[first].first;
        QPolygonF loop;
        loop << QPointF(start.first, start.second);
        Point at = order[first].second;
        while (at != start) {
            loop << QPointF(at.first, at.second);
            auto [from, to] = leaving.equal_range(at);
            while (from != to && used[from->second])
                ++from;
            if (from == to)
                break; // cannot happen for closed pieces; the loop is closed where it stands
            used[from->second] = true;
            at = order[from->second].second;
        }
        path.addPolygon(loop);
        path.closeSubpath();
    }
    return path;
}

} // namespace ds::plot
