#pragma once
// The seven-face triangle plate, built in its own frame and handed to the library
// as PlaneInfo records of a rotated and shifted frame.
//
// Plate frame: base plane z = 0 (faces 0, 3, 6); two 45° V-grooves of depth 15
// whose bottoms run along d1 = (cos 30°, sin 30°, 0) and d2 = (cos 30°, -sin 30°, 0)
// through O = (0, 0, -15), so they cross at O, 60° apart. Their inner top edges
// meet at V = (30, 0, 0). Across the plate (from +y to -y) the faces are: base,
// outer and inner wall of groove 1, base, inner and outer wall of groove 2, base.

#include "calibration/KVPlaneTargets.h"
#include "numerics/KVAlgebra3D.h"

#include <cmath>
#include <cstdlib>

namespace PlateFixture {

inline const double* pi()
{
    static const double value = std::acos(-1.0);
    return &value;
}

// The rigid map plate frame -> measuring frame: p' = R·p + T.
struct Pose
{
    double R[9];
    double T[3];

    void apply(const double* p, double* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = R[3 * r] * p[0] + R[3 * r + 1] * p[1] + R[3 * r + 2] * p[2] + T[r];
    }
    void rotate(const double* v, double* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
    }
};

inline Pose measuringPose()
{
    Pose pose;
    double rx[9], ry[9], rz[9], t[9];
    KVMath::setMatrixToRotationX(rx, 0.3);
    KVMath::setMatrixToRotationY(ry, -0.2);
    KVMath::setMatrixToRotationZ(rz, 0.7);
    KVMath::mul33with33(ry, rx, t);
    KVMath::mul33with33(rz, t, pose.R);
    pose.T[0] = 120.0;
    pose.T[1] = -35.0;
    pose.T[2] = 410.0;
    return pose;
}

// Unit normals (pointing out of the material) and one point of each face, plate frame.
inline void plateFaces(double normals[7][3], double points[7][3])
{
    const double s = 0.5, c = std::sqrt(3.0) / 2.0, h = 1.0 / std::sqrt(2.0);
    const double n1[2] = {-s, c}; // across groove 1, towards its outer side
    const double n2[2] = {s, c};  // across groove 2, towards its inner side
    const double faceNormals[7][3] = {
        {0, 0, 1},
        {-n1[0] * h, -n1[1] * h, h}, // outer wall of groove 1
        {n1[0] * h, n1[1] * h, h},   // inner wall of groove 1
        {0, 0, 1},
        {-n2[0] * h, -n2[1] * h, h}, // inner wall of groove 2
        {n2[0] * h, n2[1] * h, h},   // outer wall of groove 2
        {0, 0, 1},
    };
    const double facePoints[7][3] = {
        {10, 60, 0}, {0, 0, -15}, {0, 0, -15}, {45, 3, 0}, {0, 0, -15}, {0, 0, -15}, {10, -60, 0},
    };
    for (int f = 0; f < 7; ++f)
        for (int i = 0; i < 3; ++i) {
            normals[f][i] = faceNormals[f][i];
            points[f][i] = facePoints[f][i];
        }
}

// A unit normal in the angle form of PlaneInfo (degrees through the float π/180).
inline void normalToInfo(const double* n, PlaneInfo& info)
{
    int main = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) > std::fabs(n[main]))
            main = i;
    const int a1 = (main + 1) % 3, a2 = (main + 2) % 3;
    const double cMain = std::fabs(n[main]);
    const double degree = 0.01745329238474369;
    info.mainAxis = n[main] < 0 ? -(main + 1) : main + 1;
    info.axis1 = a1 + 1;
    info.axis2 = a2 + 1;
    info.angle1 = -std::atan(-n[a1] / cMain) / degree;
    info.angle2 = -std::atan(-n[a2] / cMain) / degree;
}

// The faces as PlaneInfo records of the measuring frame; normals/points (when given)
// receive the measuring-frame values.
inline void plateInfos(const Pose& pose, PlaneInfo* faces, double (*normalsOut)[3] = nullptr,
                       double (*pointsOut)[3] = nullptr)
{
    double normals[7][3], points[7][3];
    plateFaces(normals, points);
    for (int f = 0; f < 7; ++f) {
        double n[3], p[3];
        pose.rotate(normals[f], n);
        pose.apply(points[f], p);
        normalToInfo(n, faces[f]);
        for (int i = 0; i < 3; ++i)
            faces[f].point[i] = p[i];
        if (normalsOut)
            for (int i = 0; i < 3; ++i)
                normalsOut[f][i] = n[i];
        if (pointsOut)
            for (int i = 0; i < 3; ++i)
                pointsOut[f][i] = p[i];
    }
}

} // namespace PlateFixture
