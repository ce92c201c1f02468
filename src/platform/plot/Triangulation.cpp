/*
 * Builds the triangles by handing qhull one flat coordinate array and keeping the lower facets as
 * counter-clockwise index triples. The indices are positions in the input vectors, which the
 * result copies. Neighbours are worked out afterwards from the edges that triangles share,
 * whatever the mask says.
 */
#include "platform/plot/Triangulation.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ds::plot {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Owns one qhull run: the facet lists and the short-memory pool are freed on every path.
class QhullRun {
public:
    // qh_new_qhull expects a zeroed qhT.
    QhullRun() { qh_zero(&qh_, nullptr); }
    ~QhullRun() {
        // !qh_ALL frees the long memory only; the short pool goes as a whole in qh_memfreeshort,
        // which must come second.
        qh_freeqhull(&qh_, !qh_ALL);
        int curlong = 0;
        int totlong = 0;
        qh_memfreeshort(&qh_, &curlong, &totlong);
    }
    // A copy would free the same qhull memory twice.
    QhullRun(const QhullRun&) = delete;
    QhullRun& operator=(const QhullRun&) = delete;
    qhT* get() { return &qh_; }

private:
    qhT qh_;
};

} // namespace

std::vector<std::array<int, 3>> Triangulation::neighbours() const {
    std::map<std::pair<int, int>, std::pair<int, int>> edges; // sorted edge -> (triangle, side)
    std::vector<std::array<int, 3>> result(triangles.size(), {-1, -1, -1});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (int side = 0; side < 3; ++side) {
            int a = triangles[t][side];
            int b = triangles[t][(side + 1) % 3];
            // Two counter-clockwise triangles walk a shared edge in opposite directions, so the
            // ends are sorted to give both the same key.
            if (a > b)
                std::swap(a, b);
            // The first triangle on an edge records itself; the second finds it and links both
            // ways. With (0,1,2) and (2,1,3), edge {1,2} is side 1 of triangle 0 and side 0 of
            // triangle 1, so result[1][0] = 0 and result[0][1] = 1.
            const auto [it, inserted] = edges.try_emplace({a, b}, static_cast<int>(t), side);
            if (!inserted) {
                result[t][side] = it->second.first;
                result[it->second.first][it->second.second] = static_cast<int>(t);
            }
        }
    }
    return result;
}

Triangulation delaunayTriangulation(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size())
        throw std::invalid_argument("triangulation: x and y differ in length");
    if (x.size() < 3)
        throw std::runtime_error("fewer than three points");

    std::vector<coordT> coords;
    coords.reserve(2 * x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Pairs go in input order, so qhull's point id i is also the index into x and y.
        coords.push_back(x[i]);
        coords.push_back(y[i]);
    }

    // qhull reports its errors on a stream; keep them out of the terminal.
    const std::unique_ptr<FILE, FileCloser> errors(std::tmpfile());
    // Declared after coords and the error stream, so it is destroyed before them, on a throw too.
    QhullRun run;
    // FORALLfacets expands to code that reads a variable named qh, so this name must stay.
    qhT* qh = run.get();
    // Qt splits facets with more than three corners: four points of a square give two triangles.
    char options[] = "qhull d Qt Qbb Qc Qz";
    const int exitCode = qh_new_qhull(qh, 2, static_cast<int>(x.size()), coords.data(), False,
                                      options, nullptr, errors.get());
    if (exitCode != 0)
        throw std::runtime_error("the points are all on one line or coincide");

    Triangulation result;
    result.x = x;
    result.y = y;
    facetT* facet = nullptr;
    // Upper Delaunay facets belong to the far side of the lifted hull and are no triangles of the
    // result. Vertex order says nothing about orientation, hence the signed area: (0,0), (0,1),
    // (1,0) gives -1, and the last two corners are swapped.
    FORALLfacets {
        if (facet->upperdelaunay)
            continue;
        std::array<int, 3> corner{};
        int n = 0;
        vertexT* vertex = nullptr;
        vertexT** vertexp = nullptr;
        FOREACHvertex_(facet->vertices) {
            // Corners past the third are counted but not stored, so the array is not overrun and
            // the count check can drop the facet.
            if (n < 3)
                corner[n] = qh_pointid(qh, vertex->point);
            ++n;
        }
        if (n != 3)
            continue;
        const double area2 = (x[corner[1]] - x[corner[0]]) * (y[corner[2]] - y[corner[0]]) -
                             (x[corner[2]] - x[corner[0]]) * (y[corner[1]] - y[corner[0]]);
        if (area2 < 0.0)
            std::swap(corner[1], corner[2]);
        result.triangles.push_back(corner);
    }
    if (result.triangles.empty())
        throw std::runtime_error("the points are all on one line or coincide");
    return result;
}

} // namespace ds::plot
