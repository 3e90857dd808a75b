/*
 * Builds the X and Z calibration tables of a triangle-tooth target from its frames.
 * convertTrianglesToVertexFrames finds each frame's vertices and writes them into the caller's
 * vertex frame set, optionally drawing a parabola Z map. calc_X groups the vertices of all frames
 * into tracks, orders them by where they cross pixel row 240 and gives each track one pitch of X
 * from a reference track. calc_XandZ_Triangles builds both maps in scratch stores, by the
 * conversions or by radial-basis surfaces, and copies them into the table only once every step has
 * succeeded.
 */
#include "KVTriangleTables.h"

#include "KVCalibrationErrors.h"
#include "KVColumnMapStore.h"
#include "KVColumnMaps.h"
#include "KVFeatureFrames.h"
#include "KVFrameSetCoverage.h"
#include "core/KVLinePrimitives.h"
#include "numerics/KVRadialBasisSurface.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace KVMath {

using namespace calibration;

namespace {

constexpr int kHalfPixelRows = 1024;    // cells per column of a half-pixel X map
// Bounds the half-pixel rows that take X nodes: the node arrays hold rows 0 to 976, and a track's
// walk stops at the first segment reaching past it.
constexpr int kLastImageHalfRow = 976;
constexpr double kCrossingRow = 240.0;  // pixel row at which tracks are ordered

// A zero cell means no vertex in that column and frame; the readers skip zeros.
void clearFrames(unsigned short** frames)
{
    for (int c = 0; c < kColumns; ++c)
        std::fill(frames[c], frames[c] + kFrames, 0);
}

void fillColumns(unsigned short** map, int cells)
{
    for (int c = 0; c < kColumns; ++c)
        std::fill(map[c], map[c] + cells, kNoValue);
}

// A usable window lies within columns 1 to 647 and is not empty; left 0, or right equal to left,
// fails.
bool windowInvalid(int left, int right) { return left < 1 || right > 647 || right <= left; }

// Converts a table value to its 16-bit cell; false when it is not a number in range.
bool tableCell(double value, unsigned short& cell)
{
    int v;
    if (!truncToInt(value, v))
        return false;
    cell = static_cast<unsigned short>(v);
    return true;
}

// Fits row = a0 + a1·c + a2·c² through the frame's vertices and marks, in each column, the cell at
// that raw row with the frame's Z code. A failed fit leaves the map as it is.
void drawParabola(const KVProfile& vertices, int f, float zRange, float step, unsigned short** zMap)
{
    KVProfile fit;
    fit = vertices;
    double a[3];
    if (!fit.calcPolynomCoeffs(2, a))
        return;
    const float z = static_cast<float>(f) * step / 1000.0f;
    int value;
    // Adding half of zRange before the division rounds the code to nearest: z = 1 and zRange = 3
    // give 5461.33 + 0.5, truncated to 5461.
    if (!truncToInt((z * 16384.0f + zRange * 0.5f) / zRange, value))
        return;
    for (int c = 0; c < kColumns; ++c) {
        int raw;
        if (!truncToInt(a[0] + a[1] * c + a[2] * c * c, raw))
            continue;
        if (raw >= 0 && raw < kImageRaw)
            zMap[c][raw] = static_cast<unsigned short>(value);
    }
}

// crossing is the column at which the line fitted to the smoothed points meets row 240; it orders
// the tracks.
struct Track
{
    std::vector<KVPointXY> points;
    double crossing = 0.0;
};

} // namespace

bool convert_Triangles2PxlWithTemplate(unsigned short**, unsigned short, unsigned short, unsigned short,
                                       unsigned short, float, float, unsigned short** vertexFrames,
                                       unsigned short** zMap, bool)
{
    clearFrames(vertexFrames);
    fillColumns(zMap, kMapCells);
    return true;
}

// Each frame's nonzero cells in the margin window become (column, cell value) points, and the
// vertices found in them are stored at vertexFrames[column][frame]. Two vertices that truncate to
// the same column keep the later one.
bool convertTrianglesToVertexFrames(unsigned short** frames, unsigned short endFrame, unsigned short startFrame,
                                    unsigned short rightMargin, unsigned short leftMargin, float zRange, float step,
                                    unsigned short** vertexFrames, unsigned short** zMap, bool parabola,
                                    KVProfile* vertexProfiles)
{
    clearFrames(vertexFrames);
    fillColumns(zMap, kMapCells);
    // Clamping keeps an endFrame past the last frame inside the frame arrays.
    const int end = std::min<int>(endFrame, kFrames - 1);
    for (int f = startFrame; f <= end; ++f) {
        KVProfile line;
        // The right limit is 646 − rightMargin, so a rightMargin of 6 ends at column 640.
        for (int c = leftMargin; c <= 646 - rightMargin; ++c) {
            const int v = frames[c][f];
            if (v != 0)
                line.points.append(KVPointXY(static_cast<float>(c), static_cast<float>(v)));
        }
        KVProfile vertices;
        getTrianglesVertexesByPolynom(line, vertices);
        if (vertexProfiles)
            vertexProfiles[f] = vertices;
        for (const KVPointXY& p : vertices.points) {
            int row;
            // Column 0 is excluded, and the row must fit the 16-bit cell.
            if (!(p.x > 0 && p.x < kColumns) || !truncToInt(p.y, row) || row < 0 || row > 65535)
                continue;
            vertexFrames[static_cast<int>(p.x)][f] = static_cast<unsigned short>(row);
        }
        if (parabola)
            drawParabola(vertices, f, zRange, step, zMap);
    }
    // Each frame marks at most one cell per column, so the gaps between marked cells are filled
    // only after all frames are drawn.
    if (parabola)
        for (int c = 0; c < kColumns; ++c)
            fillColumnGaps(zMap[c], kMapCells);
    return true;
}

// A point close enough to the one before it stays in the current track. Otherwise it joins the
// last track whose end is within maxStep, or starts a new one. With maxStep 1.5, the points (0,0),
// (1,0), (10,0), (2,0) give tracks {0, 1, 3} and {2}.
void groupPointsIntoTracks(const double* points, int count, double maxStep, int*** tracks, int* trackCount,
                           int** trackSizes)
{
    *tracks = nullptr;
    *trackCount = 0;
    *trackSizes = nullptr;
    if (count <= 0)
        return;
    auto distance = [points](int i, int j) {
        return std::hypot(points[2 * i] - points[2 * j], points[2 * i + 1] - points[2 * j + 1]);
    };
    std::vector<std::vector<int>> groups(1, std::vector<int>(1, 0));
    size_t current = 0;
    for (int i = 1; i < count; ++i) {
        if (distance(i, i - 1) < maxStep) {
            groups[current].push_back(i);
            continue;
        }
        size_t chosen = groups.size();
        // A later matching track overwrites an earlier one, so the highest index wins.
        for (size_t t = 0; t < groups.size(); ++t)
            if (distance(groups[t].back(), i) < maxStep)
                chosen = t;
        if (chosen == groups.size())
            groups.emplace_back();
        groups[chosen].push_back(i);
        current = chosen;
    }
    *trackCount = static_cast<int>(groups.size());
    *tracks = new int*[groups.size()];
    *trackSizes = new int[groups.size()];
    for (size_t t = 0; t < groups.size(); ++t) {
        (*trackSizes)[t] = static_cast<int>(groups[t].size());
        (*tracks)[t] = new int[groups[t].size()];
        std::copy(groups[t].begin(), groups[t].end(), (*tracks)[t]);
    }
}

void interpolateRowX(const std::vector<double>& columns, const std::vector<double>& values, double* out)
{
    std::fill(out, out + kColumns, -32768.0);
    const size_t n = std::min(columns.size(), values.size());
    // Fills columns from trunc(columns[k]) up to but excluding trunc(columns[k+1]) on the line
    // through the pair; a pair whose second column is not greater fills nothing.
    auto between = [&](size_t k, int from, int to) {
        for (int c = std::max(from, 0); c < to && c < kColumns; ++c)
            out[c] = (c - columns[k]) * (values[k + 1] - values[k]) / (columns[k + 1] - columns[k]) + values[k];
    };
    auto column = [](double x, int& c) { return truncToInt(x, c); };
    for (size_t k = 0; k + 1 < n; ++k) {
        int from, to;
        if (column(columns[k], from) && column(columns[k + 1], to))
            between(k, from, to);
    }
    // The first pair's line is carried out to column 0 and the last pair's line out to column 647.
    if (n >= 2 && columns.front() < 100 && columns.back() > 548) {
        int first, last;
        if (column(columns.front(), first))
            between(0, 0, first);
        if (column(columns.back(), last))
            between(n - 2, last, kColumns);
    }
}

bool calcXFromVertexTracks(KVProfile* vertexProfiles, int left, int right, double pitch, double xRange,
                           unsigned short** xMap, double maxStep)
{
    std::vector<double> points;
    for (int f = 0; f < kFrames; ++f)
        for (const KVPointXY& p : vertexProfiles[f].points) {
            points.push_back(p.x);
            // The cell values are divided by 32 to give the pixel rows that maxStep and row 240
            // are measured in.
            points.push_back(p.y / 32.0);
        }
    int** groups = nullptr;
    int* sizes = nullptr;
    int groupCount = 0;
    groupPointsIntoTracks(points.data(), static_cast<int>(points.size() / 2), maxStep, &groups, &groupCount, &sizes);

    std::vector<Track> tracks;
    for (int t = 0; t < groupCount; ++t) {
        const int count = sizes[t];
        Track track;
        for (int j = 0; j < count; ++j) {
            // This is a moving average of x whose half-width shrinks near the ends so the window
            // stays inside the track. With 30 points, j = 3 gives h = 3 and averages points 0 to
            // 6; the y values are kept.
            const int h = std::min({j, 50, count - 1 - j});
            double sum = 0.0;
            for (int m = j - h; m <= j + h; ++m)
                sum += points[2 * groups[t][m]];
            track.points.push_back(KVPointXY(static_cast<float>(sum / (2 * h + 1)),
                                             static_cast<float>(points[2 * groups[t][j] + 1])));
        }
        delete[] groups[t];
        // Tracks of fewer than 10 points are dropped after their index array is freed.
        if (count < 10)
            continue;
        KVProfile line;
        for (const KVPointXY& p : track.points)
            line.points.append(p);
        LineABC fitted;
        line.fitByLine(fitted);
        LineABC row;
        row.A = 0;
        row.B = 1;
        row.C = -kCrossingRow;
        KVVector2D<double> crossing;
        linesIntersection(fitted, row, crossing);
        track.crossing = crossing.x;
        tracks.push_back(std::move(track));
    }
    delete[] groups;
    delete[] sizes;

    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Track& a, const Track& b) { return a.crossing < b.crossing; });
    // The first track, in crossing order, whose crossing lies strictly inside (left, right) gets X
    // 0. The others get their offset in that order times pitch: with reference 3, track 5 gets
    // 2·pitch.
    int reference = -1;
    for (size_t j = 0; j < tracks.size() && reference < 0; ++j)
        if (left < tracks[j].crossing && tracks[j].crossing < right)
            reference = static_cast<int>(j);
    if (reference < 0)
        return false;

    std::vector<std::vector<double>> nodeColumns(kLastImageHalfRow + 1), nodeValues(kLastImageHalfRow + 1);
    for (size_t j = 0; j < tracks.size(); ++j) {
        const double X = (static_cast<int>(j) - reference) * pitch;
        const std::vector<KVPointXY>& pts = tracks[j].points;
        for (size_t k = 1; k < pts.size(); ++k) {
            const KVPointXY& p = pts[k - 1];
            const KVPointXY& q = pts[k];
            int rp, rq;
            // Rows are taken in half pixels, so a y of 120.4 gives half row 240.
            if (!truncToInt(2.0 * p.y, rp) || !truncToInt(2.0 * q.y, rq) || rp > kLastImageHalfRow
                || rq > kLastImageHalfRow)
                break;
            // Each half row r passed by a segment going down gets one node, the column on the
            // segment at y = r/2. A segment with rq ≤ rp adds none, so equal y values never
            // divide.
            for (int r = rp + 1; r <= rq; ++r) {
                if (r < 0)
                    continue;
                nodeColumns[r].push_back((r / 2.0 - p.y) * (q.x - p.x) / (q.y - p.y) + p.x);
                nodeValues[r].push_back(X);
            }
        }
    }

    fillColumns(xMap, kHalfPixelRows);
    double row[kColumns];
    for (int r = 0; r <= kLastImageHalfRow; ++r) {
        // Rows with two nodes or fewer stay kNoValue.
        if (nodeColumns[r].size() <= 2)
            continue;
        interpolateRowX(nodeColumns[r], nodeValues[r], row);
        for (int c = 0; c < kColumns; ++c) {
            unsigned short cell;
            // −32768 marks the columns that interpolateRowX did not reach.
            if (row[c] == -32768.0)
                xMap[c][r] = kNoValue;
            else if (tableCell(std::trunc(row[c] * 16384 / xRange), cell))
                xMap[c][r] = cell;
        }
    }
    return true;
}

bool calc_X(unsigned short** frames, double*, float xRange, float pitch, double maxStep, unsigned short endFrame,
            unsigned short startFrame, unsigned short rightMargin, unsigned short leftMargin, int* left, int* right,
            unsigned short* table, unsigned short** vertexFrames, KVProfile*)
{
    std::vector<KVProfile> profiles(kFrames);
    {
        // Only the vertex frames and profiles are wanted; the Z map of the scan goes with this
        // scratch store.
        ColumnMapStore scratch;
        convertTrianglesToVertexFrames(frames, endFrame, startFrame, rightMargin, leftMargin, 0.0f, 0.0f,
                                       vertexFrames, scratch.columns(), false, profiles.data());
    }
    // The caller's window is used unless invalid; only then is it replaced by the coverage check.
    if (windowInvalid(*left, *right)) {
        checkFrameSetCoverage(vertexFrames, left, right);
        if (windowInvalid(*left, *right))
            return false;
    }
    ColumnMapStore map(kHalfPixelRows);
    unsigned short** xMap = map.columns();
    // pitch arrives in thousandths and is passed on divided by 1000.
    if (!calcXFromVertexTracks(profiles.data(), *left, *right, pitch / 1000.0, xRange, xMap, maxStep))
        return false;
    // The X half starts kHalfRows rows into the table; its row k takes half-pixel cell k, and
    // columns outside the margins stay kNoValue.
    unsigned short* xHalf = table + kHalfRows * kColumns;
    std::fill(xHalf, xHalf + kHalfRows * kColumns, kNoValue);
    for (int k = 0; k < kHalfRows; ++k)
        for (int c = leftMargin; c <= kColumns - 1 - rightMargin; ++c)
            xHalf[k * kColumns + c] = xMap[c][k];
    return true;
}

namespace {

// Parallel arrays of node column, row and value, as the surface fit takes them.
struct Nodes
{
    std::vector<double> x, y, value;
    void add(double nx, double ny, double v)
    {
        x.push_back(nx);
        y.push_back(ny);
        value.push_back(v);
    }
};

// Fits a surface through the nodes and samples it into cells 0-511 of each column.
void sampleSurface(const Nodes& nodes, unsigned short** map)
{
    RadialBasisSurface model;
    radialBasisFitting(nodes.x.data(), nodes.y.data(), nodes.value.data(), static_cast<int>(nodes.x.size()),
                       1000.0, model);
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kOnePixelHalfRows; ++r) {
            unsigned short cell;
            const double v = getRadialBasisValue(nodes.x.data(), nodes.y.data(), nodes.value.data(), c, r, model);
            // A surface that is not a number there (coincident nodes) gives no value.
            map[c][r] = tableCell(std::trunc(v), cell) ? cell : kNoValue;
        }
    delete[] model.weights;
}

} // namespace

bool calcXandZByRadialBasis(unsigned short** vertexFrames, double step, double zRange, double pitch, double xRange,
                            unsigned short** xMap, unsigned short** zMap)
{
    Nodes zNodes;
    // Z nodes come from every fiftieth frame. Frame f has Z = f·step/1000, coded as
    // Z·16384/zRange.
    for (int f = 0; f < kFrames; f += 50)
        for (int c = 0; c < kColumns; ++c) {
            const int v = vertexFrames[c][f];
            if (v != 0)
                zNodes.add(c, v / 32.0, (f * step / 1000) * 16384 / zRange);
        }
    int left, right;
    // The window is checked before either surface is sampled, so a failure leaves both maps
    // unwritten.
    checkFrameSetCoverage(vertexFrames, &left, &right);
    if (windowInvalid(left, right))
        return false;
    sampleSurface(zNodes, zMap);

    Nodes xNodes;
    for (int f = 0; f < kFrames; f += 50) {
        // c0 is the last column in [left, right) with a vertex in the frame; it gets X 0.
        int c0 = -1;
        for (int c = left; c < right; ++c)
            if (vertexFrames[c][f] != 0)
                c0 = c;
        if (c0 < 0)
            continue;
        // k counts vertices, not columns. With vertices at 100, 140 and 180 and c0 = 140, the
        // vertex at 180 gets +pitch and the one at 100 gets −pitch.
        int k = 0;
        for (int c = c0; c < kColumns; ++c)
            if (vertexFrames[c][f] != 0)
                xNodes.add(c, vertexFrames[c][f] / 32.0, (k++ * pitch / 1000) * 16384 / xRange);
        k = 1;
        for (int c = c0 - 1; c >= 0; --c)
            if (vertexFrames[c][f] != 0)
                xNodes.add(c, vertexFrames[c][f] / 32.0, (k++ * pitch / -1000) * 16384 / xRange);
    }
    sampleSurface(xNodes, xMap);
    return true;
}

bool calc_XandZ_Triangles(unsigned short** frames, double* positions, float step, float zRange, float,
                          float xRange, float pitch, unsigned short endFrame, unsigned short startFrame,
                          unsigned short rightMargin, unsigned short leftMargin, int* left, int* right,
                          unsigned short* table, unsigned short** vertexFrames, KVProfile* exclusions, bool parabola,
                          bool radialBasis)
{
    ColumnMapStore zStore, xStore;
    unsigned short** zMap = zStore.columns();
    unsigned short** xMap = xStore.columns();
    {
        std::vector<KVProfile> profiles(kFrames);
        convertTrianglesToVertexFrames(frames, endFrame, startFrame, rightMargin, leftMargin, zRange, step,
                                       vertexFrames, zMap, parabola, profiles.data());
    }
    // Dropping the excluded vertices comes before the continuity check, so the check sees the
    // frames as used.
    if (exclusions)
        dropExcludedFeatures(vertexFrames, *exclusions, false);
    if (!featuresContinuous(vertexFrames))
        return false;
    // A parabola run already drew the Z map while scanning.
    if (!parabola)
        convert_Pxl2Z(vertexFrames, positions, zRange, step, endFrame, startFrame, rightMargin, leftMargin, zMap);
    if (!convert_Pxl2X(vertexFrames, pitch, xRange, left, right, xMap))
        return false;
    // The surfaces are built before the table is touched, so that a failure leaves it as it was.
    if (radialBasis && !calcXandZByRadialBasis(vertexFrames, step, zRange, pitch, xRange, xMap, zMap))
        return false;

    std::fill(table, table + kTableCells, kNoValue);
    for (int c = leftMargin; c <= kColumns - 1 - rightMargin; ++c) {
        // Radial-basis maps are copied cell for cell over kOnePixelHalfRows rows. The others are
        // sampled every 16th cell, so table row 3 takes cell 48.
        if (radialBasis) {
            for (int k = 0; k < kOnePixelHalfRows; ++k) {
                table[k * kColumns + c] = zMap[c][k];
                table[(kOnePixelHalfRows + k) * kColumns + c] = xMap[c][k];
            }
        } else {
            for (int k = 0; k < kHalfRows; ++k) {
                table[k * kColumns + c] = zMap[c][16 * k];
                table[(kHalfRows + k) * kColumns + c] = xMap[c][16 * k];
            }
        }
    }
    return true;
}

} // namespace KVMath
