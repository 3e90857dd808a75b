#pragma once
// A virtual laser scanner over the fixture plate: a pose (t, m) in the plate frame
// whose laser plane cuts the seven faces, and the zig-zag profile it sees, sampled
// every <= 0.5 with the six corners among the samples.

#include "PlateFixture.h"

#include "core/KVProfile.h"

#include <cmath>
#include <vector>

namespace VirtualScanner {

struct Scanner
{
    double t[3];  // plate frame
    double mu[3]; // unit step in u
    double mv[3]; // unit step in v, away from the plate
};

// Looking down on the section near x = 62, u running from face 0 to face 6
// (or from face 6 to face 0 when fromOtherSide), v up, slightly tilted.
inline Scanner scanner(bool fromOtherSide, double tilt = 0.15, double turn = 0.1, double shiftX = 0.0,
                       double shiftY = 0.0, double height = 250.0)
{
    Scanner s;
    double mu[3] = {std::sin(turn), -std::cos(turn), 0.0};
    double mv[3] = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt)};
    if (fromOtherSide)
        for (double& c : mu)
            c = -c;
    // Keep the section near x = 62 whatever the tilt.
    const double t[3] = {62.0 + height * std::tan(tilt) + shiftX, 3.0 + shiftY, height};
    for (int i = 0; i < 3; ++i) {
        s.t[i] = t[i];
        s.mu[i] = mu[i];
        s.mv[i] = mv[i];
    }
    return s;
}

// The scanner's true rule in the measuring frame: t and the columns m.
inline void trueRule(const PlateFixture::Pose& pose, const Scanner& s, double* t, double* mu, double* mv)
{
    pose.apply(s.t, t);
    pose.rotate(s.mu, mu);
    pose.rotate(s.mv, mv);
}

// The profile and, when wanted, its corners (u, v) in profile order.
inline KVMath::KVProfile profile(const Scanner& s, std::vector<double>* cornersOut = nullptr, double outerLength = 20.0)
{
    double normals[7][3], points[7][3];
    PlateFixture::plateFaces(normals, points);
    // Face f in (u, v): a·u + b·v + c = 0.
    double line[7][3];
    for (int f = 0; f < 7; ++f) {
        const double* n = normals[f];
        line[f][0] = n[0] * s.mu[0] + n[1] * s.mu[1] + n[2] * s.mu[2];
        line[f][1] = n[0] * s.mv[0] + n[1] * s.mv[1] + n[2] * s.mv[2];
        line[f][2] = n[0] * (s.t[0] - points[f][0]) + n[1] * (s.t[1] - points[f][1]) +
                     n[2] * (s.t[2] - points[f][2]);
    }
    int order[7];
    const bool reversed = s.mu[1] > 0.0;
    for (int i = 0; i < 7; ++i)
        order[i] = reversed ? 6 - i : i;
    // Corners of consecutive faces.
    double corner[6][2];
    for (int k = 0; k < 6; ++k) {
        const double* a = line[order[k]];
        const double* b = line[order[k + 1]];
        const double det = a[0] * b[1] - b[0] * a[1];
        corner[k][0] = (a[1] * b[2] - b[1] * a[2]) / det;
        corner[k][1] = (b[0] * a[2] - a[0] * b[2]) / det;
    }
    // An outer stretch reaches outerLength beyond its corner, towards smaller u
    // before the first corner and larger u after the last.
    auto outerEnd = [&](const double* from, const double* faceLine, double sign, std::vector<double>& path) {
        double dir[2] = {faceLine[1], -faceLine[0]};
        const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
        const double f = (dir[0] * sign < 0 ? -outerLength : outerLength) / len;
        path.push_back(from[0] + f * dir[0]);
        path.push_back(from[1] + f * dir[1]);
    };
    std::vector<double> path;
    outerEnd(corner[0], line[order[0]], -1.0, path);
    for (int k = 0; k < 6; ++k) {
        path.push_back(corner[k][0]);
        path.push_back(corner[k][1]);
    }
    outerEnd(corner[5], line[order[6]], 1.0, path);

    KVMath::KVProfile result;
    for (size_t k = 0; k + 3 < path.size(); k += 2) {
        const double ax = path[k], ay = path[k + 1], bx = path[k + 2], by = path[k + 3];
        const double len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        const int steps = int(std::ceil(len / 0.5));
        for (int j = 0; j < steps; ++j) {
            const double f = double(j) / steps;
            result.append(KVMath::KVPointXY(float(ax + f * (bx - ax)), float(ay + f * (by - ay))), false);
        }
    }
    result.append(KVMath::KVPointXY(float(path[path.size() - 2]), float(path.back())), false);
    if (cornersOut) {
        cornersOut->clear();
        for (int k = 0; k < 6; ++k) {
            cornersOut->push_back(corner[k][0]);
            cornersOut->push_back(corner[k][1]);
        }
    }
    return result;
}

} // namespace VirtualScanner
