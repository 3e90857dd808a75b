// Work of the triangle-plate calibrations, counted rather than timed: objective
// evaluations and point-triangle distances of the orthogonal calibration on the
// fixture view, and the robot calibration's totals on four poses.

#include "../tests/kvmath/calibration/PlateFixture.h"
#include "../tests/kvmath/calibration/VirtualScanner.h"

#include "calibration/KVRobotCalibration.h"
#include "calibration/KVTrianglePlateCalibration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

const double kPiF = 3.1415927410125732;
const double kHalfPiF = 1.5707963705062866;

TSFindTemplateParams searchParams()
{
    TSFindTemplateParams p;
    p.contourGap = 2.0;
    p.lineMaxDeviation = 0.05;
    p.refitPasses = 0;
    p.minLineLength = 1.0;
    return p;
}

void BM_OrthogonalCalibration(benchmark::State& state)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    const bool other = state.range(0) != 0;
    const KVProfile profile = VirtualScanner::profile(VirtualScanner::scanner(other));
    long long evaluations = 0, distances = 0, iterationsTotal = 0, points = 0;
    for (auto _ : state) {
        KVProfileZSet set;
        set.profiles.append(KVProfileZ(profile));
        TSFindTemplateParams params = searchParams();
        _KVKESTA_SensorCoordROT_ rule{};
        int iterations = 0;
        const long long calls0 = trianglesCalibrationObjectiveCalls();
        const long long dist0 = trianglesCalibrationDistanceCount();
        getScannerOrthogonalCalibrationByTriangles(faces, 70.0, 70.0, set, params, 20.0, 5.0, kPiF, kHalfPiF, 2.0,
                                                   other, 0.05, 0.05, 5000, 1e-12, iterations, rule, 0.0, 0.0);
        evaluations = trianglesCalibrationObjectiveCalls() - calls0;
        distances = trianglesCalibrationDistanceCount() - dist0;
        iterationsTotal = iterations;
        points = set.profiles[0].size();
        benchmark::DoNotOptimize(rule);
    }
    state.counters["evaluations"] = double(evaluations);
    state.counters["iterations"] = double(iterationsTotal);
    state.counters["points"] = double(points);
    state.counters["distances_per_evaluation"] = evaluations ? double(distances) / double(evaluations) : 0.0;
}
BENCHMARK(BM_OrthogonalCalibration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

typedef CoordinateSystemTransformation Tf;

Tf fromAngles(double ax, double ay, double az, double x, double y, double z)
{
    Tf t;
    double rx[9], ry[9], rz[9], tmp[9];
    setMatrixToRotationX(rx, ax);
    setMatrixToRotationY(ry, ay);
    setMatrixToRotationZ(rz, az);
    mul33with33(ry, rx, tmp);
    mul33with33(rz, tmp, t.R);
    t.T[0] = x;
    t.T[1] = y;
    t.T[2] = z;
    return t;
}

Tf compose(const Tf& a, const Tf& b)
{
    Tf out;
    mul33with33(a.R, b.R, out.R);
    mul33with31(a.R, b.T, out.T);
    sumPlus31(out.T, a.T);
    return out;
}

void BM_RobotCalibration(benchmark::State& state)
{
    const PlateFixture::Pose plate = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(plate, faces);
    const Tf X = fromAngles(0.3, -0.5, 1.1, 40, -25, 120);
    const Tf Y = fromAngles(-0.2, 0.1, 0.6, 800, 300, -150);
    Tf Xinv;
    copyMatrix33(X.R, Xinv.R);
    transposeMatrix33(Xinv.R);
    mul33with31(Xinv.R, X.T, Xinv.T);
    mulV3byScalar(Xinv.T, -1.0);
    struct View
    {
        bool other;
        double tilt, turn, dx, dy, height;
    };
    const View views[4] = {{false, 0.15, 0.1, 0, 0, 250},
                           {true, -0.1, 0.05, 2, 3, 230},
                           {false, 0.25, -0.12, -3, -2, 270},
                           {false, 0.05, 0.2, 1, -4, 240}};
    std::vector<KVProfileZSet> baseSets;
    std::vector<RobotPosition> poses;
    for (const View& v : views) {
        const VirtualScanner::Scanner s = VirtualScanner::scanner(v.other, v.tilt, v.turn, v.dx, v.dy, v.height);
        double t[3], mu[3], mv[3];
        VirtualScanner::trueRule(plate, s, t, mu, mv);
        Tf B;
        const double c[3] = {mu[1] * mv[2] - mu[2] * mv[1], mu[2] * mv[0] - mu[0] * mv[2],
                             mu[0] * mv[1] - mu[1] * mv[0]};
        for (int r = 0; r < 3; ++r) {
            B.T[r] = t[r];
            B.R[3 * r] = mu[r];
            B.R[3 * r + 1] = mv[r];
            B.R[3 * r + 2] = c[r];
        }
        const Tf A = compose(Y, compose(B, Xinv));
        RobotPosition p;
        p.reserved = 0;
        for (int i = 0; i < 3; ++i)
            p.position[i] = A.T[i];
        p.angles[0] = std::atan2(A.R[7], A.R[8]) * 180.0 / kPiF;
        p.angles[1] = -std::asin(A.R[6]) * 180.0 / kPiF;
        p.angles[2] = std::atan2(A.R[3], A.R[0]) * 180.0 / kPiF;
        p.cornerOrder = v.other ? 0 : 1;
        poses.push_back(p);
        KVProfileZSet set;
        set.profiles.append(KVProfileZ(VirtualScanner::profile(s)));
        baseSets.push_back(set);
    }
    long long plateEvaluations = 0, robotEvaluations = 0;
    for (auto _ : state) {
        std::vector<KVProfileZSet> sets = baseSets;
        TSFindTemplateParams params = searchParams();
        Tf result;
        double e1, e2, e3, e4;
        const long long plate0 = trianglesCalibrationObjectiveCalls();
        const long long robot0 = robotCalibrationObjectiveCalls();
        calibrateScannerRelativeToRobotWithCalibrationPlate(sets, poses, faces, params, result, e1, e2, e3, e4);
        plateEvaluations = trianglesCalibrationObjectiveCalls() - plate0;
        robotEvaluations = robotCalibrationObjectiveCalls() - robot0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["plate_evaluations"] = double(plateEvaluations);
    state.counters["robot_evaluations"] = double(robotEvaluations);
}
BENCHMARK(BM_RobotCalibration)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
