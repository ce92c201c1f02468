#include "platform/plot/BandOutline.h"

#include <cstddef>
#include <map>
#include <vector>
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
    // Each piece closes back to its first point, as the path would close it. An edge whose
    // opposite is still waiting drops it and is dropped itself.
    std::vector<Edge> edges;
    std::vector<bool> used; // dropped, or later walked into a loop
    std::map<Edge, std::vector<std::size_t>> waiting;
    for (const QPolygonF& piece : pieces) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const Point a = key(piece[i]);
            const Point b = key(piece[(i + 1) % piece.size()]);
            const auto reverse = waiting.find({b, a});
            if (reverse != waiting.end() && !reverse->second.empty()) {
                used[reverse->second.back()] = true;
                reverse->second.pop_back();
                continue;
            }
            waiting[{a, b}].push_back(edges.size());
            edges.push_back({a, b});
            used.push_back(false);
        }
    }

    // What is left has as many edges into every point as out of it, so it falls apart into
    // closed loops: follow edges from a start until the walk is back there.
    std::multimap<Point, std::size_t> leaving;
    for (std::size_t e = 0; e < edges.size(); ++e)
        if (!used[e])
            leaving.emplace(edges[e].first, e);

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        const Point start = edges[first].first;
        QPolygonF loop;
        loop << QPointF(start.first, start.second);
        Point at = edges[first].second;
        while (at != start) {
            loop << QPointF(at.first, at.second);
            auto [from, to] = leaving.equal_range(at);
            while (from != to && used[from->second])
                ++from;
            if (from == to)
                break; // cannot happen for closed pieces; the loop is closed where it stands
            used[from->second] = true;
            at = edges[from->second].second;
        }
        path.addPolygon(loop);
        path.closeSubpath();
    }
    return path;
}

} // namespace ds::plot
