// Work of the triangle-plate calibrations, counted rather than timed: objective
// evaluations and point-triangle distances of the orthogonal calibration on the
// fixture view, and the robot calibration's totals on four poses.

#include "../tests/kvmath/calibration/PlateFixture.h"
#include "../tests/kvmath/calibration/PlateScans.h"
#include "../tests/kvmath/calibration/VirtualScanner.h"

#include "calibration/KVRobotCalibration.h"
#include "calibration/KVTrianglePlateCalibration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace KVMath;
using namespace PlateScans;

namespace {

void BM_OrthogonalCalibration(benchmark::State& state)
{
    // The plate's seven faces are built for the fixture's measuring pose once, outside the timed
    // loop.
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    // Arg 0 or 1 picks the scanner that VirtualScanner gives, and the same flag is passed on to
    // the calibration.
    const bool other = state.range(0) != 0;
    const KVProfile profile = VirtualScanner::profile(VirtualScanner::scanner(other));
    long long evaluations = 0, distances = 0, iterationsTotal = 0, points = 0;
    for (auto _ : state) {
        // A fresh one-profile set, params and rule are made each iteration, so every calibration
        // starts from the same input.
        KVProfileZSet set;
        set.profiles.append(KVProfileZ(profile));
        TSFindTemplateParams params = searchParams();
        _KVKESTA_SensorCoordROT_ rule{};
        int iterations = 0;
        // Running totals are read before the call, and the differences after it are the work of
        // this call alone; the counters report the last iteration's values.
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
    // Zero evaluations give 0 rather than a division by zero.
    state.counters["distances_per_evaluation"] = evaluations ? double(distances) / double(evaluations) : 0.0;
}
BENCHMARK(BM_OrthogonalCalibration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RobotCalibration(benchmark::State& state)
{
    const PlateFixture::Pose plate = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(plate, faces);
    // Two fixed transforms from which simulate builds the views' sets and poses.
    const Tf X = fromAngles(0.3, -0.5, 1.1, 40, -25, 120);
    const Tf Y = fromAngles(-0.2, 0.1, 0.6, 800, 300, -150);
    Views views = simulate(X, Y, plate);
    long long plateEvaluations = 0, robotEvaluations = 0;
    for (auto _ : state) {
        // The sets are copied from views every iteration, so each calibration receives the same
        // input.
        std::vector<KVProfileZSet> sets = views.sets;
        TSFindTemplateParams params = searchParams();
        Tf result;
        double e1, e2, e3, e4;
        // As above, totals read before and after bracket one calibration, with the plate and robot
        // objectives counted separately.
        const long long plate0 = trianglesCalibrationObjectiveCalls();
        const long long robot0 = robotCalibrationObjectiveCalls();
        calibrateScannerRelativeToRobotWithCalibrationPlate(sets, views.poses, faces, params, result, e1, e2, e3, e4);
        plateEvaluations = trianglesCalibrationObjectiveCalls() - plate0;
        robotEvaluations = robotCalibrationObjectiveCalls() - robot0;
        // The result goes to DoNotOptimize, so the calibration's work cannot be dropped.
        benchmark::DoNotOptimize(result);
    }
    state.counters["plate_evaluations"] = double(plateEvaluations);
    state.counters["robot_evaluations"] = double(robotEvaluations);
}
BENCHMARK(BM_RobotCalibration)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
