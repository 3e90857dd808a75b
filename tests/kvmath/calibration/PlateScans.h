#pragma once
// Calibration runs over the fixture plate: the segment search the plate's corners
// are found with, the single-precision π the angles go through, and the robot
// views of a scanner on a flange looking at the plate.

#include "PlateFixture.h"
#include "VirtualScanner.h"

#include "calibration/KVRobotCalibration.h"
#include "core/KVProfileZ.h"
#include "numerics/KVAlgebra3D.h"
#include "templates/TSFindTemplateParams.h"

#include <cmath>
#include <vector>

namespace PlateScans {

const double kPiF = 3.1415927410125732;
const double kHalfPiF = 1.5707963705062866;

inline KVMath::TSFindTemplateParams searchParams()
{
    KVMath::TSFindTemplateParams p;
    p.contourGap = 2.0;
    p.lineMaxDeviation = 0.05;
    p.refitPasses = 0;
    p.minLineLength = 1.0;
    return p;
}

typedef CoordinateSystemTransformation Tf;

inline Tf compose(const Tf& a, const Tf& b)
{
    Tf out;
    KVMath::mul33with33(a.R, b.R, out.R);
    KVMath::mul33with31(a.R, b.T, out.T);
    KVMath::sumPlus31(out.T, a.T);
    return out;
}

inline Tf inverse(const Tf& t)
{
    Tf out;
    KVMath::copyMatrix33(t.R, out.R);
    KVMath::transposeMatrix33(out.R);
    KVMath::mul33with31(out.R, t.T, out.T);
    KVMath::mulV3byScalar(out.T, -1.0);
    return out;
}

inline Tf fromAngles(double ax, double ay, double az, double x, double y, double z)
{
    Tf t;
    double rx[9], ry[9], rz[9], tmp[9];
    KVMath::setMatrixToRotationX(rx, ax);
    KVMath::setMatrixToRotationY(ry, ay);
    KVMath::setMatrixToRotationZ(rz, az);
    KVMath::mul33with33(ry, rx, tmp);
    KVMath::mul33with33(rz, tmp, t.R);
    t.T[0] = x;
    t.T[1] = y;
    t.T[2] = z;
    return t;
}

// The pose record of a flange placement: R = Rz·Ry·Rx, angles in degrees through
// the single-precision π.
inline RobotPosition toPose(const Tf& a, int cornerOrder)
{
    RobotPosition p;
    p.reserved = 0;
    for (int i = 0; i < 3; ++i)
        p.position[i] = a.T[i];
    const double* R = a.R;
    const double ay = -std::asin(R[6]);
    const double ax = std::atan2(R[7], R[8]);
    const double az = std::atan2(R[3], R[0]);
    p.angles[0] = ax * 180.0 / kPiF;
    p.angles[1] = ay * 180.0 / kPiF;
    p.angles[2] = az * 180.0 / kPiF;
    p.cornerOrder = cornerOrder;
    return p;
}

struct Views
{
    std::vector<KVMath::KVProfileZSet> sets;
    std::vector<RobotPosition> poses;
};

// Scanner X on the flange, plate frame Y in the base; four views of the plate.
inline Views simulate(const Tf& X, const Tf& Y, const PlateFixture::Pose& plate)
{
    struct View
    {
        bool other;
        double tilt, turn, dx, dy, height;
    };
    const View views[4] = {{false, 0.15, 0.1, 0, 0, 250},
                           {true, -0.1, 0.05, 2, 3, 230},
                           {false, 0.25, -0.12, -3, -2, 270},
                           {false, 0.05, 0.2, 1, -4, 240}};
    Views out;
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
        const Tf A = compose(Y, compose(B, inverse(X)));
        out.poses.push_back(toPose(A, v.other ? 0 : 1));
        KVMath::KVProfileZSet set;
        set.profiles.append(KVMath::KVProfileZ(VirtualScanner::profile(s)));
        out.sets.push_back(set);
    }
    return out;
}

} // namespace PlateScans
