/*
 * Fits curves and surfaces by least squares. The circle fits hand the points, the caller's count
 * and, for the known-radius fit, the radius to fminsearch through a CircleFitData passed as void*,
 * starting from the algebraic circle. The line and parabola fits average power sums of x and y,
 * invert the moment matrix, and judge the result afterwards by distinct x and finite coefficients.
 * planeFitting takes the singular vector of least spread of the centred points, and
 * calculateVelocityAndAcceleration slices a profile and feeds both polynomial fits.
 */
#include "KVFitting.h"

#include "KVAlgebra3D.h"
#include "KVMinimize.h"
#include "KVOneBasedMatrix.h"
#include "KVSvd.h"
#include "core/KVCircle.h"

#include <cmath>
#include <limits>
#include <vector>

namespace KVMath {

namespace {

const double kNaNd = std::numeric_limits<double>::quiet_NaN();

// Holds pointers into the caller's frame, so one layout serves both objectives; they are valid
// only during the fminsearch call.
struct CircleFitData
{
    const KVVector2D<double>* points;
    const int* count;
    const double* radius; // known-radius fit only
};

double squaredRadialResiduals(const CircleFitData& d, double cx, double cy, double r)
{
    double sum = 0.0;
    for (int i = 0; i < *d.count; ++i) {
        const double dx = d.points[i].x - cx;
        const double dy = d.points[i].y - cy;
        // The distance to the centre minus the radius: the geometric residual, not the algebraic
        // one.
        const double e = std::sqrt(dx * dx + dy * dy) - r;
        sum += e * e;
    }
    return sum;
}

double circleFittingObjective(double* v, void* data)
{
    return squaredRadialResiduals(*static_cast<const CircleFitData*>(data), v[0], v[1], v[2]);
}

// Only the centre is searched, so v holds two values and the radius comes from the data.
double circleFittingWithKnownRObjective(double* v, void* data)
{
    const CircleFitData& d = *static_cast<const CircleFitData*>(data);
    return squaredRadialResiduals(d, v[0], v[1], *d.radius);
}

// The algebraic circle of the points rounded to float: the start of the search.
bool algebraicCircle(const KVVector2D<double>* points, int n, KVCircle& circle)
{
    KVProfile profile;
    if (n > 0)
        profile.points.reserve(n);
    for (int i = 0; i < n; ++i)
        profile.points.append(KVPointXY(float(points[i].x), float(points[i].y)));
    return circle.calcFromPointCloud(profile, nullptr);
}

// True when x holds at least `wanted` different values.
bool hasDistinct(const double* x, int n, int wanted)
{
    // There is room for three values, so wanted must not exceed 3; the scan stops once enough are
    // found.
    double seen[3];
    int found = 0;
    for (int i = 0; i < n && found < wanted; ++i) {
        bool isNew = true;
        for (int k = 0; k < found; ++k)
            isNew = isNew && x[i] != seen[k];
        if (isNew)
            seen[found++] = x[i];
    }
    return found >= wanted;
}

bool allFinite(const double* v, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

bool circleFitting(KVVector2D<double>* points, int n, KVVector2D<double>& centre, double& radius, double tol,
                   int maxIter)
{
    KVCircle start;
    if (!algebraicCircle(points, n, start)) {
        centre = KVVector2D<double>(kNaNd, kNaNd);
        radius = kNaNd;
        return false;
    }
    double v[3] = {start.x, start.y, start.r};
    // The count goes in by address; n outlives the search.
    CircleFitData data{points, &n, nullptr};
    int iterations = 0;
    const bool converged = fminsearch(circleFittingObjective, &data, 3, v, nullptr, tol, maxIter, iterations);
    centre = KVVector2D<double>(v[0], v[1]);
    radius = v[2];
    return converged;
}

bool circleFittingWithKnownR(KVVector2D<double>* points, int n, double radius, KVVector2D<double>& centre,
                             double tol, int maxIter)
{
    KVCircle start;
    if (!algebraicCircle(points, n, start)) {
        centre = KVVector2D<double>(kNaNd, kNaNd);
        return false;
    }
    double v[2] = {start.x, start.y};
    CircleFitData data{points, &n, &radius};
    int iterations = 0;
    const bool converged =
        fminsearch(circleFittingWithKnownRObjective, &data, 2, v, nullptr, tol, maxIter, iterations);
    centre = KVVector2D<double>(v[0], v[1]);
    return converged;
}

bool lineFitting(double* x, double* y, int n, double* line)
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // With n = 0 these means are NaN and hasDistinct finds no value, so the result is false.
    sx /= n;
    sy /= n;
    sxx /= n;
    sxy /= n;
    // Normal equations of the means; a QR solve would round differently far from x = 0.
    double m[4] = {sxx, sx, sx, 1.0};
    const double rhs[2] = {sxy, sy};
    inverseMatrix22(m);
    mul22with21(m, rhs, line);
    // This is checked only after solving, so line is written even when the result is false.
    return hasDistinct(x, n, 2) && allFinite(line, 2);
}

bool parabolaFitting(double* x, double* y, int n, double* parabola)
{
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, sy = 0.0, sxy = 0.0, sx2y = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x2 = x[i] * x[i];
        s1 += x[i];
        s2 += x2;
        s3 += x2 * x[i];
        s4 += x2 * x2;
        sy += y[i];
        sxy += x[i] * y[i];
        sx2y += x2 * y[i];
    }
    s1 /= n;
    s2 /= n;
    s3 /= n;
    s4 /= n;
    sy /= n;
    sxy /= n;
    sx2y /= n;
    // The moment matrix is row-major, with rows matching the unknowns a, b, c in turn.
    double m[9] = {s4, s3, s2, s3, s2, s1, s2, s1, 1.0};
    const double rhs[3] = {sx2y, sxy, sy};
    inverseMatrix33(m);
    vectorA2B(m, rhs, parabola);
    return hasDistinct(x, n, 3) && allFinite(parabola, 3);
}

bool planeFitting(double* points, int n, double* plane)
{
    // Zeroed first, so every false return leaves (0, 0, 0, 0).
    for (int k = 0; k < 4; ++k)
        plane[k] = 0.0;
    if (n < 1)
        return false;

    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            c[k] += points[i * 3 + k];
    for (int k = 0; k < 3; ++k)
        c[k] /= n;

    KVOneBasedMatrix a(n, 3);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= 3; ++k)
            a[i][k] = points[(i - 1) * 3 + (k - 1)] - c[k - 1];
    double w[4] = {0.0, 0.0, 0.0, 0.0};
    KVOneBasedMatrix v(3, 3);
    if (!svdcmp(a.rows(), n, 3, w, v.rows()))
        return false;

    int smallest = 1; // the lowest index among equal smallest values
    for (int k = 2; k <= 3; ++k)
        if (w[k] < w[smallest])
            smallest = k;
    double normal[3] = {v[1][smallest], v[2][smallest], v[3][smallest]};
    // Flipped so that c >= 0; a normal with c = 0 keeps the sign it came with.
    if (normal[2] < 0.0)
        mulV3byScalar(normal, -1.0);
    plane[0] = normal[0];
    plane[1] = normal[1];
    plane[2] = normal[2];
    // d = -normal · mean point, which puts the mean on the plane.
    plane[3] = -mul13with31(normal, c);
    return true;
}

bool calculateVelocityAndAcceleration(KVProfile& profile, int first, int last, int fitFirst, int fitLast,
                                      double& minimum, double& maximum, double& mean, double& velocity,
                                      double& acceleration)
{
    const int size = profile.size();
    if (first > last || fitFirst > fitLast || first < 0 || last >= size || fitFirst < 0 || fitLast >= size)
        return false;
    const QList<KVPointXY>& p = profile.points;

    // Seeded from first; since lo <= hi, a value cannot beat both, which the else-if relies on.
    double sum = p[first].y;
    double lo = p[first].y;
    double hi = p[first].y;
    for (int i = first + 1; i <= last; ++i) {
        const double y = p[i].y;
        sum += y;
        if (y < lo)
            lo = y;
        else if (y > hi)
            hi = y;
    }
    // The span plus one is formed in single precision, as the frame numbers are floats.
    const float span = (p[last].x - p[first].x) + 1.0f;
    minimum = lo;
    maximum = hi;
    // For example, x from 10 to 14 gives a span of 5; the mean divides by that, not by the index
    // count.
    mean = sum / double(span);

    const int count = fitLast - fitFirst + 1;
    // Copies of the fit range as doubles for the fits.
    std::vector<double> x(static_cast<size_t>(count)), y(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        x[size_t(i)] = p[fitFirst + i].x;
        y[size_t(i)] = p[fitFirst + i].y;
    }
    double line[2];
    double parabola[3];
    const bool lineOk = lineFitting(x.data(), y.data(), count, line);
    const bool parabolaOk = parabolaFitting(x.data(), y.data(), count, parabola);
    // Written from the fits regardless of their flags.
    velocity = line[0];
    acceleration = 2.0 * parabola[0];
    return lineOk && parabolaOk;
}

} // namespace KVMath
