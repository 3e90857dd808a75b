#pragma once
// Test helper: Eigen views of the row-major arrays the numerics take, and
// reproducible random input. Eigen is an oracle for the tests only.

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Matrix3r = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

inline Eigen::Map<const Matrix3r> asMatrix33(const double* m)
{
    return Eigen::Map<const Matrix3r>(m);
}

inline Eigen::Map<const Eigen::Vector3d> asVector3(const double* v)
{
    return Eigen::Map<const Eigen::Vector3d>(v);
}

inline Eigen::Map<const RowMatrix> asMatrix(const double* m, int rows, int cols)
{
    return Eigen::Map<const RowMatrix>(m, rows, cols);
}

class Random
{
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    double uniform(double lo = -1.0, double hi = 1.0)
    {
        return std::uniform_real_distribution<double>(lo, hi)(engine_);
    }

    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

    std::vector<double> values(int count, double lo = -1.0, double hi = 1.0)
    {
        std::vector<double> v(static_cast<size_t>(count));
        for (double& e : v)
            e = uniform(lo, hi);
        return v;
    }

private:
    std::mt19937 engine_;
};

// Largest absolute difference between two equally sized arrays.
inline double maxDiff(const double* a, const double* b, int count)
{
    double d = 0.0;
    for (int i = 0; i < count; ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}
