/*
 * Calibrates a robot-carried scanner against the triangle plate. At each pose the plate
 * calibration gives a rule B, turned into a transformation from the laser plane to the plate
 * frame, and the robot pose gives A. calcScannerAndPlateTransformations solves A·X = Y·B linearly
 * by SVD, then refines X and Y with Nelder-Mead on robotCalibrationObjective, which reads the
 * poses through RobotObjectiveData and counts its calls in an atomic.
 * calibrateScannerRelativeToRobotWithCalibrationPlate runs this and reports RMS point-to-plate
 * distances through each rule and through the robot chain, plus how far B⁻¹·Y⁻¹·A·X strays from
 * the identity.
 */
#include "KVRobotCalibration.h"

#include "calibration/KVTrianglePlate.h"
#include "calibration/KVTrianglePlateCalibration.h"
#include "numerics/KVAlgebra3D.h"
#include "numerics/KVMinimize.h"
#include "numerics/KVSvd.h"
#include "templates/TSFindTemplate.h"
#include "templates/TSLinesIndecies.h"
#include "templates/TSTemplate.h"

#include <atomic>
#include <cmath>
#include <cstddef>

namespace KVMath {

namespace {

// These are π and π/2 rounded to float precision; they convert degrees and are passed to the plate
// template and the plate calibration.
const double kPiF = 3.1415927410125732;
const double kHalfPiF = 1.5707963705062866;

std::atomic<long long> robotObjectiveCalls(0);

struct RobotObjectiveData
{
    const std::vector<CoordinateSystemTransformation>* A;
    const std::vector<CoordinateSystemTransformation>* B;
    const int* count;
};

// The first two columns of the rule's matrix become the first two columns of R, and the third is
// their cross product; laser-plane points (u, v, 0) use only the first two. R is a rotation only
// when those columns are orthonormal.
void ruleToTransformation(const _KVKESTA_SensorCoordROT_& rule, CoordinateSystemTransformation& out)
{
    const double a[3] = {rule.m[0][0], rule.m[1][0], rule.m[2][0]};
    const double b[3] = {rule.m[0][1], rule.m[1][1], rule.m[2][1]};
    double c[3];
    crossProduct(a, b, c);
    for (int r = 0; r < 3; ++r) {
        out.T[r] = rule.t[r];
        out.R[3 * r] = a[r];
        out.R[3 * r + 1] = b[r];
        out.R[3 * r + 2] = c[r];
    }
}

// x: T, angle, azimuth, elevation (read from the given offsets of the vector).
void placementToTransformation(const double* T, const double* rotation, CoordinateSystemTransformation& out)
{
    double axis[3];
    spherical2cartesian(rotation[1], rotation[2], 1.0, axis);
    getRotationMatrixByAxisAndAngle(axis, rotation[0], out.R);
    for (int i = 0; i < 3; ++i)
        out.T[i] = T[i];
}

// (R⁻¹, -R⁻¹·T).
CoordinateSystemTransformation inverse(const CoordinateSystemTransformation& t)
{
    CoordinateSystemTransformation out;
    copyMatrix33(t.R, out.R);
    inverseMatrix33(out.R);
    mul33with31(out.R, t.T, out.T);
    mulV3byScalar(out.T, -1.0);
    return out;
}

// a·b: R = Ra·Rb, T = Ra·Tb + Ta.
CoordinateSystemTransformation compose(const CoordinateSystemTransformation& a, const CoordinateSystemTransformation& b)
{
    CoordinateSystemTransformation out;
    mul33with33(a.R, b.R, out.R);
    mul33with31(a.R, b.T, out.T);
    sumPlus31(out.T, a.T);
    return out;
}

void apply(const CoordinateSystemTransformation& t, const double* p, double* out)
{
    mul33with31(t.R, p, out);
    sumPlus31(out, t.T);
}

} // namespace

void robotPoseToTransformation(double* transformation, const double* pose)
{
    // pose: x, y, z, then the three angles in degrees.
    double rx[9], ry[9], rz[9], tmp[9];
    // Degrees are converted to radians, and R = Rz·Ry·Rx, so a vector is turned about X first.
    // Example: angles (90, 0, 0) give a quarter turn about X, with the translation copied as
    // given.
    setMatrixToRotationX(rx, pose[3] / 180.0 * kPiF);
    setMatrixToRotationY(ry, pose[4] / 180.0 * kPiF);
    setMatrixToRotationZ(rz, pose[5] / 180.0 * kPiF);
    mul33with33(ry, rx, tmp);
    mul33with33(rz, tmp, transformation + 3);
    transformation[0] = pose[0];
    transformation[1] = pose[1];
    transformation[2] = pose[2];
}

void place33inMatrix(double* matrix, int rows, int cols, const double* block, int row, int column)
{
    placeMatrixInMatrix(matrix, rows, cols, block, 3, 3, row, column);
}

long long robotCalibrationObjectiveCalls()
{
    return robotObjectiveCalls.load();
}

double robotCalibrationObjective(double* x, void* data)
{
    // The count is taken before the empty check, so a call with no poses still counts.
    ++robotObjectiveCalls;
    const RobotObjectiveData* d = static_cast<const RobotObjectiveData*>(data);
    CoordinateSystemTransformation X, Y;
    placementToTransformation(x, x + 6, X);
    placementToTransformation(x + 3, x + 9, Y);
    const int n = *d->count;
    if (n < 1)
        return 0.0;
    double sum = 0.0;
    // For each pose the cost adds the squared Frobenius distance of RA·RX from RY·RB and the
    // squared distance of RA·TX + TA from RY·TB + TY. Both sides map scanner to base, so an exact
    // X and Y give 0.
    for (int i = 0; i < n; ++i) {
        const CoordinateSystemTransformation& A = (*d->A)[size_t(i)];
        const CoordinateSystemTransformation& B = (*d->B)[size_t(i)];
        double AX[9], YB[9];
        mul33with33(A.R, X.R, AX);
        mul33with33(Y.R, B.R, YB);
        for (int k = 0; k < 9; ++k)
            sum += (AX[k] - YB[k]) * (AX[k] - YB[k]);
        double at[3], yt[3];
        mul33with31(A.R, X.T, at);
        mul33with31(Y.R, B.T, yt);
        for (int k = 0; k < 3; ++k) {
            const double r = at[k] + A.T[k] - yt[k] - Y.T[k];
            sum += r * r;
        }
    }
    return sum;
}

void calcScannerAndPlateTransformations(int count, const std::vector<RobotPosition>& poses,
                                        const std::vector<_KVKESTA_SensorCoordROT_>& rules, int maxIterations,
                                        CoordinateSystemTransformation& X, CoordinateSystemTransformation& Y,
                                        std::vector<CoordinateSystemTransformation>& A,
                                        std::vector<CoordinateSystemTransformation>& B)
{
    A.assign(size_t(count), CoordinateSystemTransformation());
    B.assign(size_t(count), CoordinateSystemTransformation());
    for (int i = 0; i < count; ++i) {
        const RobotPosition& p = poses[size_t(i)];
        const double pose[6] = {p.position[0], p.position[1], p.position[2], p.angles[0], p.angles[1], p.angles[2]};
        double t[12];
        robotPoseToTransformation(t, pose);
        for (int k = 0; k < 3; ++k)
            A[size_t(i)].T[k] = t[k];
        for (int k = 0; k < 9; ++k)
            A[size_t(i)].R[k] = t[3 + k];
        ruleToTransformation(rules[size_t(i)], B[size_t(i)]);
    }

    // The unknowns are RX row by row (0–8), RY (9–17), TX (18–20) and TY (21–23). Each pose adds
    // nine rows RA·RX − RY·RB = 0 and three rows RA·TX − RY·TB − TY = −TA, so one pose gives 12
    // rows for 24 unknowns.
    const int rows = 12 * count, cols = 24;
    std::vector<double> M(size_t(rows) * cols, 0.0), rhs(size_t(rows), 0.0);
    auto at = [&](int r, int c) -> double& { return M[size_t(r) * cols + size_t(c)]; };
    for (int i = 0; i < count; ++i) {
        const double* RA = A[size_t(i)].R;
        const double* TA = A[size_t(i)].T;
        const double* RB = B[size_t(i)].R;
        const double* TB = B[size_t(i)].T;
        const int r = 12 * i;
        // Row 3a + j, column 3k + j holds RA[a][k], so the row sums to (RA·RX)[a][j].
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    at(r + 3 * a + j, 3 * k + j) = RA[3 * a + k];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                for (int m = 0; m < 3; ++m)
                    at(r + 3 * k + c, 9 + 3 * k + m) = -RB[3 * m + c];
        for (int j = 0; j < 3; ++j)
            for (int m = 0; m < 3; ++m)
                at(r + 9 + j, 9 + 3 * j + m) = -TB[m];
        place33inMatrix(M.data(), rows, cols, RA, r + 9, 18);
        for (int j = 0; j < 3; ++j) {
            at(r + 9 + j, 21 + j) = -1.0;
            rhs[size_t(r + 9 + j)] = -TA[j];
        }
    }
    double solution[24] = {};
    svdLeastSquares(M.data(), rhs.data(), rows, cols, 1e-8, solution);
    double RX[9], RY[9];
    for (int k = 0; k < 9; ++k) {
        RX[k] = solution[k];
        RY[k] = solution[9 + k];
    }
    // The linear solution ignores orthogonality, so both 3×3 blocks are pulled back to rotations
    // before they become the axis-angle starting values.
    orthonormalizeMatrix(RX);
    orthonormalizeMatrix(RY);

    double x[12];
    for (int k = 0; k < 3; ++k) {
        x[k] = solution[18 + k];
        x[3 + k] = solution[21 + k];
    }
    getAxisAndAngleByRotationMatrix(RX, x[6], x[7], x[8]);
    getAxisAndAngleByRotationMatrix(RY, x[9], x[10], x[11]);

    int n = count;
    RobotObjectiveData data{&A, &B, &n};
    int iterations = 0;
    fminsearch(robotCalibrationObjective, &data, 12, x, nullptr, 1e-10, maxIterations, iterations);

    placementToTransformation(x, x + 6, X);
    placementToTransformation(x + 3, x + 9, Y);
}

bool calibrateScannerRelativeToRobotWithCalibrationPlate(std::vector<KVProfileZSet>& sets,
                                                         std::vector<RobotPosition>& poses,
                                                         const PlaneInfo* const faces, TSFindTemplateParams& params,
                                                         CoordinateSystemTransformation& result,
                                                         double& ruleDistanceError, double& robotDistanceError,
                                                         double& translationError, double& angleError)
{
    ruleDistanceError = robotDistanceError = translationError = angleError = 0.0;
    // No poses would leave every figure 0 / 0.
    if (sets.size() != poses.size() || poses.empty())
        return false;
    const int n = int(poses.size());
    Triangle triangles[12];
    // These are the plate's twelve triangles in the plate frame; every distance figure below is
    // measured against them.
    reconstructTriangles(faces, 70.0, 70.0, triangles);

    std::vector<_KVKESTA_SensorCoordROT_> rules(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int iterations = 0;
        // Any pose whose plate calibration fails ends the run with result unchanged; the figures
        // stay 0 from the reset above.
        if (!getScannerOrthogonalCalibrationByTriangles(
                faces, 70.0, 70.0, sets[size_t(i)], params, 20.0, 5.0, kPiF, kHalfPiF, 2.0,
                poses[size_t(i)].cornerOrder == 0, params.lineMaxDeviation, params.lineMaxDeviation, 5000, 1e-12,
                iterations, rules[size_t(i)], 0.0, 0.0))
            return false;
    }

    // The first figure is the RMS distance from the triangles of all points, each mapped through
    // its own pose's rule; with no points at all it is 0/0, which is NaN.
    double sum = 0.0;
    long long points = 0;
    for (int i = 0; i < n; ++i) {
        const KVProfileZSet& set = sets[size_t(i)];
        for (const KVProfileZ& profile : set.profiles)
            for (const KVPointXY& q : profile.points) {
                const double uv[2] = {q.x, q.y};
                double p[3];
                plane2space(rules[size_t(i)], uv, p);
                const double d = getDistanceToTriangles(triangles, 12, p);
                sum += d * d;
                ++points;
            }
    }
    ruleDistanceError = std::sqrt(sum / double(points));

    CoordinateSystemTransformation X, Y;
    std::vector<CoordinateSystemTransformation> A, B;
    calcScannerAndPlateTransformations(n, poses, rules, 10000, X, Y, A, B);
    result = X;

    // P = Y⁻¹·A·X carries laser-plane points into the plate frame through the robot chain. D =
    // B⁻¹·P is the identity when that chain agrees with the pose's own rule, so its rotation angle
    // and translation measure the disagreement.
    const CoordinateSystemTransformation Yinv = inverse(Y);
    double angleSum = 0.0, translationSum = 0.0, robotSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const CoordinateSystemTransformation P = compose(Yinv, compose(A[size_t(i)], X));
        const CoordinateSystemTransformation D = compose(inverse(B[size_t(i)]), P);
        double angle = 0, azimuth = 0, elevation = 0;
        getAxisAndAngleByRotationMatrix(D.R, angle, azimuth, elevation);
        angleSum += angle * angle;
        translationSum += D.T[0] * D.T[0] + D.T[1] * D.T[1] + D.T[2] * D.T[2];
        for (const KVProfileZ& profile : sets[size_t(i)].profiles)
            for (const KVPointXY& q : profile.points) {
                const double uv[3] = {q.x, q.y, 0.0};
                double p[3];
                apply(P, uv, p);
                const double d = getDistanceToTriangles(triangles, 12, p);
                robotSum += d * d;
            }
    }
    // This is divided by the same point count as the first figure, while angle and translation are
    // averaged over the poses.
    robotDistanceError = std::sqrt(robotSum / double(points));
    angleError = std::sqrt(angleSum / n);
    translationError = std::sqrt(translationSum / n);
    return true;
}

bool fastCheckOfTrianglesCalibrationAvailability(KVProfile& profile, TSFindTemplateParams& params)
{
    TSTemplate tmpl;
    // The template is built with the same numbers passed to the per-pose calibration above; true
    // needs findTemplate to succeed and give at least one match.
    buildTrianglePlateTemplate(tmpl, 20.0, 5.0, kPiF, kHalfPiF, 2.0);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    return findTemplate(profile, &tmpl, params, segments, matches) && !matches.isEmpty();
}

void get3dCoordinatesOfPoint(const KVVector2D<double>& point, const CoordinateSystemTransformation& scanner,
                             const RobotPosition& pose, double* out)
{
    const double p[6] = {pose.position[0], pose.position[1], pose.position[2],
                         pose.angles[0],   pose.angles[1],   pose.angles[2]};
    double t[12];
    robotPoseToTransformation(t, p);
    CoordinateSystemTransformation robot;
    for (int k = 0; k < 3; ++k)
        robot.T[k] = t[k];
    for (int k = 0; k < 9; ++k)
        robot.R[k] = t[3 + k];
    // The point (u, v, 0) is placed on the flange by the scanner transformation, then into the
    // base by the pose.
    const CoordinateSystemTransformation placed = compose(robot, scanner);
    const double uv[3] = {point.x, point.y, 0.0};
    apply(placed, uv, out);
}

} // namespace KVMath
