/*
 * Tests the singular value decomposition svdcmp and the routines built on it. svdcmp works on
 * 1-based arrays: it overwrites the input with U and fills w[1..cols] and V. The Guarded helper
 * shows any touch of index 0 or any write after a refusal. Results are checked against Eigen for
 * values, reconstruction and orthogonality, and against the plain reference implementation bit for
 * bit. Further tests cover empty, negative and non-finite inputs, the single-precision hypotenuse,
 * least squares with a relative threshold, back substitution, and concurrent runs.
 */
#include "numerics/KVSvd.h"

#include "EigenOracle.h"
#include "PlainSvd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace KVMath;

namespace {

// Prefill value; a slot still holding it was never written.
const double kSentinel = -12345.678;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 1-based matrix whose unused index 0 of every row holds a sentinel and whose
// pointer table has a null at index 0, so any use of index 0 shows.
class Guarded
{
public:
    // Each row holds cols + 1 doubles, with slot 0 left at the sentinel and slots 1..cols used;
    // ptrs_ has rows + 1 entries, with entry 0 null. For example, a 2×2 matrix uses 6 doubles,
    // with rows starting at offsets 0 and 3.
    Guarded(int rows, int cols) : cols_(cols), data_(size_t(rows) * size_t(cols + 1), kSentinel), ptrs_(size_t(rows) + 1, nullptr)
    {
        for (int i = 1; i <= rows; ++i)
            ptrs_[size_t(i)] = data_.data() + size_t(i - 1) * size_t(cols + 1);
    }
    void fill(const RowMatrix& m)
    {
        for (int i = 0; i < m.rows(); ++i)
            for (int j = 0; j < m.cols(); ++j)
                ptrs_[size_t(i) + 1][j + 1] = m(i, j);
    }
    RowMatrix matrix() const
    {
        // The row count comes back from the pointer table, whose extra entry at index 0 is
        // subtracted.
        const int rows = int(ptrs_.size()) - 1;
        RowMatrix m(rows, cols_);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols_; ++j)
                m(i, j) = ptrs_[size_t(i) + 1][j + 1];
        return m;
    }
    // Returns true only when pointer 0 is still null and every row's slot 0 still holds the
    // sentinel.
    bool indexZeroUntouched() const
    {
        if (ptrs_[0] != nullptr)
            return false;
        for (size_t i = 1; i < ptrs_.size(); ++i)
            if (ptrs_[i][0] != kSentinel)
                return false;
        return true;
    }
    double** rows() { return ptrs_.data(); }

private:
    int cols_;
    std::vector<double> data_;
    std::vector<double*> ptrs_;
};

struct Decomposition {
    bool ok = false;
    RowMatrix u;
    Eigen::VectorXd w;
    RowMatrix v;
    bool indexZeroUntouched = false;
};

Decomposition decompose(const RowMatrix& m)
{
    const int rows = int(m.rows()), cols = int(m.cols());
    Guarded a(rows, cols), v(cols, cols);
    a.fill(m);
    std::vector<double> w(size_t(cols) + 1, kSentinel);
    Decomposition d;
    // a is overwritten with U, so reading a back after the call gives U.
    d.ok = svdcmp(a.rows(), rows, cols, w.data(), v.rows());
    d.u = a.matrix();
    d.v = v.matrix();
    // Skips the unused w[0] and exposes the cols singular values as a 0-based vector.
    d.w = Eigen::Map<Eigen::VectorXd>(w.data() + 1, cols);
    // The check covers w[0] as well as both matrices' index 0.
    d.indexZeroUntouched = a.indexZeroUntouched() && v.indexZeroUntouched() && w[0] == kSentinel;
    return d;
}

RowMatrix randomMatrix(Random& rnd, int rows, int cols)
{
    RowMatrix m(rows, cols);
    for (int i = 0; i < rows * cols; ++i)
        m.data()[i] = rnd.uniform(-3.0, 3.0);
    return m;
}

// The reference of safeHypotenuse, written independently: the ratio rounded to
// float, its square formed exactly in double and rounded to float once.
double referenceHypotenuse(double a, double b)
{
    const double big = std::max(std::fabs(a), std::fabs(b));
    const double small = std::min(std::fabs(a), std::fabs(b));
    // An all-zero input returns 0 before the division.
    if (big == 0.0)
        return 0.0;
    // The ratio is at most 1; with (3, 4), 0.75 and 0.5625 are exact in float, so the result is
    // 4·√1.5625 = 5 exactly.
    const double r = static_cast<double>(static_cast<float>(small / big));
    const double r2 = static_cast<double>(static_cast<float>(r * r));
    return big * std::sqrt(1.0 + r2);
}

} // namespace

TEST(KVSvd, SafeHypotenuseOfThreeAndFourIsExactlyFive)
{
    EXPECT_EQ(safeHypotenuse(3.0, 4.0), 5.0);
    EXPECT_EQ(safeHypotenuse(-4.0, 3.0), 5.0);
    EXPECT_EQ(safeHypotenuse(0.0, 0.0), 0.0);
}

TEST(KVSvd, SafeHypotenuseRoundsItsRatioToSinglePrecision)
{
    const double h = safeHypotenuse(1.0, 0.7);
    const double exact = std::hypot(1.0, 0.7);
    const double relative = std::fabs(h - exact) / exact;
    EXPECT_GT(relative, 1e-9);
    // The float rounding of 0.7 leaves an error the test pins between 1e-9 and 1e-8; a result
    // computed wholly in double would fall below the lower bound.
    EXPECT_LT(relative, 1e-8);
}

TEST(KVSvd, SafeHypotenuseIsBitExactAgainstTheSinglePrecisionReference)
{
    // The pairs include values near overflow (1e300), subnormals (1e-310, 5e-324), zeros and sign
    // mixes; scaling by the larger magnitude must keep each result finite.
    const double pairs[][2] = {
        {3, 4}, {1, 0.7}, {0.7, 1}, {-2.5, 1e-3}, {1e-3, -2.5}, {1, 1}, {-1, 1},
        {1e300, 1e300}, {1e300, 3e299}, {1e-300, 2e-301}, {1e-310, 3e-310},
        {1, 1e-50}, {1, 0}, {0, -7}, {123456.789, 0.000123}, {0.1, 0.2}, {5e-324, 0},
        {M_PI, M_E}, {-1e8, 1}, {2.0 / 3.0, 1.0 / 3.0},
    };
    for (const auto& p : pairs) {
        const double got = safeHypotenuse(p[0], p[1]);
        const double ref = referenceHypotenuse(p[0], p[1]);
        EXPECT_EQ(got, ref) << p[0] << ", " << p[1];
        EXPECT_TRUE(std::isfinite(got));
    }
    Random rnd(31);
    for (int i = 0; i < 2000; ++i) {
        // Exponents from −20 to 20 give ratios down to about 1e-40, below float's normal range, so
        // the rounding to float also meets subnormals and zero.
        const double a = rnd.uniform(-1, 1) * std::pow(10.0, rnd.integer(-20, 20));
        const double b = rnd.uniform(-1, 1) * std::pow(10.0, rnd.integer(-20, 20));
        ASSERT_EQ(safeHypotenuse(a, b), referenceHypotenuse(a, b)) << a << ", " << b;
    }
}

TEST(KVSvd, RandomMatricesAgainstEigen)
{
    Random rnd(32);
    for (int rows = 1; rows <= 8; ++rows) {
        for (int cols = 1; cols <= 8; ++cols) {
            for (int trial = 0; trial < 5; ++trial) {
                const RowMatrix m = randomMatrix(rnd, rows, cols);
                const Decomposition d = decompose(m);
                SCOPED_TRACE(testing::Message() << rows << 'x' << cols << " trial " << trial);
                ASSERT_TRUE(d.ok);
                EXPECT_TRUE(d.indexZeroUntouched);
                // Singular values are never negative.
                EXPECT_GE(d.w.minCoeff(), 0.0);

                const RowMatrix back = d.u * d.w.asDiagonal() * d.v.transpose();
                EXPECT_LT((back - m).cwiseAbs().maxCoeff(), 1e-6);
                EXPECT_LT((d.v.transpose() * d.v - RowMatrix::Identity(cols, cols)).cwiseAbs().maxCoeff(), 1e-6);
                // Only when rows ≥ cols can U's cols columns all be orthonormal; with fewer rows
                // they do not fit in the row space.
                if (rows >= cols) {
                    EXPECT_LT((d.u.transpose() * d.u - RowMatrix::Identity(cols, cols)).cwiseAbs().maxCoeff(), 1e-6);
                }

                Eigen::VectorXd mine = d.w;
                // svdcmp does not sort its values, so they are sorted in descending order here to
                // match Eigen's order.
                std::sort(mine.data(), mine.data() + mine.size(), std::greater<double>());
                const Eigen::VectorXd theirs = Eigen::JacobiSVD<RowMatrix>(m).singularValues();
                for (int k = 0; k < theirs.size(); ++k)
                    EXPECT_NEAR(mine(k), theirs(k), 1e-7 * theirs(k)) << "value " << k;
                // m < n: the values beyond the rank are zero.
                for (int k = int(theirs.size()); k < cols; ++k)
                    EXPECT_LT(mine(k), 1e-7 * theirs(0)) << "value " << k;
            }
        }
    }
}

TEST(KVSvd, DiagonalMatrixGivesItsMagnitudesUnsorted)
{
    RowMatrix m = RowMatrix::Zero(4, 3);
    m(0, 0) = 1.0;
    m(1, 1) = -3.0;
    m(2, 2) = 2.0;
    const Decomposition d = decompose(m);
    ASSERT_TRUE(d.ok);
    // Already-diagonal input comes back as the magnitudes in column order, unsorted, and exactly.
    EXPECT_EQ(d.w(0), 1.0);
    EXPECT_EQ(d.w(1), 3.0);
    EXPECT_EQ(d.w(2), 2.0);
    EXPECT_LT((d.u * d.w.asDiagonal() * d.v.transpose() - m).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(KVSvd, ZeroMatrixAndEmptySizes)
{
    const Decomposition zero = decompose(RowMatrix::Zero(3, 2));
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.w(0), 0.0);
    EXPECT_EQ(zero.w(1), 0.0);
    EXPECT_TRUE(zero.indexZeroUntouched);

    const Decomposition noRows = decompose(RowMatrix::Zero(0, 3));
    EXPECT_TRUE(noRows.ok);
    EXPECT_EQ(noRows.w, Eigen::VectorXd::Zero(3));
    // With no rows, every value is zero and V is the identity.
    EXPECT_EQ(noRows.v, RowMatrix::Identity(3, 3));
    EXPECT_TRUE(noRows.indexZeroUntouched);

    const Decomposition noColumns = decompose(RowMatrix::Zero(3, 0));
    EXPECT_TRUE(noColumns.ok);
    EXPECT_TRUE(noColumns.indexZeroUntouched);
}

TEST(KVSvd, NegativeSizesWriteNothing)
{
    Guarded a(2, 2), v(2, 2);
    std::vector<double> w(3, kSentinel);
    for (auto size : {std::make_pair(-1, 2), std::make_pair(2, -1), std::make_pair(-2, -2)}) {
        // Every negative size must return false before anything is written, including w.
        EXPECT_FALSE(svdcmp(a.rows(), size.first, size.second, w.data(), v.rows()));
        EXPECT_EQ(w, std::vector<double>(3, kSentinel));
        EXPECT_EQ(a.matrix(), RowMatrix::Constant(2, 2, kSentinel));
        EXPECT_EQ(v.matrix(), RowMatrix::Constant(2, 2, kSentinel));
    }
}

// Non-finite input makes the norm NaN, so no split test ever succeeds: the search
// must stop at the first index, and the sweeps run out.
TEST(KVSvd, NonFiniteInputFailsWithoutLeavingTheArrays)
{
    for (double bad : {kNaN, std::numeric_limits<double>::infinity()}) {
        for (auto size : {std::make_pair(3, 3), std::make_pair(4, 2), std::make_pair(2, 5)}) {
            RowMatrix m = RowMatrix::Constant(size.first, size.second, 1.0);
            m(0, 0) = 2.0;
            // The bad value goes in the last row, and m(0,0) = 2 keeps the rows from being all
            // equal.
            m(size.first - 1, 0) = bad;
            const Decomposition d = decompose(m);
            EXPECT_FALSE(d.ok) << bad << ' ' << size.first << 'x' << size.second;
            EXPECT_TRUE(d.indexZeroUntouched);
        }
    }
}

TEST(KVSvd, LeastSquaresMatchesEigenAndLeavesItsInputs)
{
    Random rnd(33);
    for (int rows = 1; rows <= 8; ++rows) {
        for (int cols = 1; cols <= 8; ++cols) {
            const RowMatrix m = randomMatrix(rnd, rows, cols);
            const Eigen::VectorXd b = Eigen::VectorXd::NullaryExpr(rows, [&] { return rnd.uniform(-5, 5); });
            const RowMatrix mCopy = m;
            const Eigen::VectorXd bCopy = b;
            // Prefilled with NaN so that every element of the solution must be written.
            Eigen::VectorXd x = Eigen::VectorXd::Constant(cols, kNaN);
            ASSERT_TRUE(svdLeastSquares(m.data(), b.data(), rows, cols, 1e-10, x.data()));
            // Minimum-norm least squares, also for m < n.
            const Eigen::VectorXd expected = m.completeOrthogonalDecomposition().solve(b);
            // The tolerance grows with the solution's size so that large solutions are not held to
            // an absolute bound.
            EXPECT_LT((x - expected).norm(), 1e-7 * (1 + expected.norm())) << rows << 'x' << cols;
            EXPECT_EQ(m, mCopy);
            EXPECT_EQ(b, bCopy);
        }
    }
}

TEST(KVSvd, LeastSquaresWithDependentColumnsGivesTheMinimumNorm)
{
    Random rnd(34);
    for (int trial = 0; trial < 10; ++trial) {
        // Six rows, four columns of rank two: columns 2 and 3 are combinations.
        RowMatrix m = randomMatrix(rnd, 6, 4);
        m.col(2) = m.col(0) * 2.0 - m.col(1);
        // Rank two by construction; the same 1e-6 relative threshold on both sides makes the two
        // methods drop the same directions.
        m.col(3) = m.col(1) * 0.5;
        const Eigen::VectorXd b = Eigen::VectorXd::NullaryExpr(6, [&] { return rnd.uniform(-5, 5); });
        Eigen::VectorXd x(4);
        ASSERT_TRUE(svdLeastSquares(m.data(), b.data(), 6, 4, 1e-6, x.data()));
        Eigen::CompleteOrthogonalDecomposition<RowMatrix> cod(m);
        cod.setThreshold(1e-6);
        ASSERT_EQ(cod.rank(), 2);
        const Eigen::VectorXd expected = cod.solve(b);
        EXPECT_LT((x - expected).norm(), 1e-7 * (1 + expected.norm()));
    }
}

TEST(KVSvd, LeastSquaresKeepsASingularValueEqualToTheThreshold)
{
    const double a[4] = {4, 0, 0, 1};  // singular values 4 and 1
    const double b[2] = {8, 3};
    double x[2];
    // tol·wmax = 1 exactly: the value 1 stays.
    ASSERT_TRUE(svdLeastSquares(a, b, 2, 2, 0.25, x));
    // With both values kept, x = (8/4, 3/1).
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[1], 3.0);
    // Just above: the value 1 is dropped and its direction contributes nothing.
    ASSERT_TRUE(svdLeastSquares(a, b, 2, 2, std::nextafter(0.25, 1.0), x));
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[1], 0.0);
}

TEST(KVSvd, LeastSquaresFailureWritesNoSolution)
{
    const double a[4] = {1, kNaN, 2, 3};
    const double b[2] = {1, 2};
    double x[2] = {kSentinel, kSentinel};
    // A NaN makes the decomposition fail, and the solution must stay untouched.
    EXPECT_FALSE(svdLeastSquares(a, b, 2, 2, 1e-6, x));
    EXPECT_EQ(x[0], kSentinel);
    EXPECT_EQ(x[1], kSentinel);
    EXPECT_FALSE(svdLeastSquares(a, b, -1, 2, 1e-6, x));
    EXPECT_FALSE(svdLeastSquares(a, b, 2, -3, 1e-6, x));
    // Negative sizes are refused too, with x left as it was.
    EXPECT_EQ(x[0], kSentinel);
}

TEST(KVSvd, BackSubstitutionSkipsZeroSingularValues)
{
    // U = I (2×2), V = I, w = (2, 0): only the first direction contributes.
    Guarded u(2, 2), v(2, 2);
    // All arrays are 1-based, with index 0 holding a sentinel that must survive.
    u.fill(RowMatrix::Identity(2, 2));
    v.fill(RowMatrix::Identity(2, 2));
    const double w[3] = {kSentinel, 2.0, 0.0};
    const double b[3] = {kSentinel, 6.0, 5.0};
    double x[3] = {kSentinel, kNaN, kNaN};
    svdBackSubstitution(u.rows(), w, v.rows(), 2, 2, b, x);
    EXPECT_EQ(x[0], kSentinel);
    EXPECT_EQ(x[1], 3.0);
    // x1 = 6/2; the zero value is skipped rather than divided by, so x2 becomes 0 instead of
    // staying NaN.
    EXPECT_EQ(x[2], 0.0);
}

// The decomposition's order of operations is part of its results (the
// radial-basis tables round them to integers): the library's loops must give
// the textbook order's values to the bit.
TEST(KVSvd, EqualsThePlainOrderBitForBit)
{
    Random rnd(35);
    // All shapes from 1×1 to 9×9, plus larger, wide, tall and square cases.
    std::vector<std::pair<int, int>> shapes;
    for (int rows = 1; rows <= 9; ++rows)
        for (int cols = 1; cols <= 9; ++cols)
            shapes.emplace_back(rows, cols);
    for (auto big : {std::make_pair(60, 45), std::make_pair(45, 60), std::make_pair(130, 130), std::make_pair(200, 7)})
        shapes.push_back(big);
    for (const auto& shape : shapes) {
        const int rows = shape.first, cols = shape.second;
        RowMatrix m = randomMatrix(rnd, rows, cols);
        if (cols > 3)
            m.col(cols - 1) = m.col(0) * 2.0 - m.col(1);  // rank deficient
        // Two independent guarded sets with the same input, one for each implementation.
        Guarded a(rows, cols), v(cols, cols), pa(rows, cols), pv(cols, cols);
        a.fill(m);
        pa.fill(m);
        std::vector<double> w(size_t(cols) + 1, kSentinel), pw(size_t(cols) + 1, kSentinel);
        const bool ok = svdcmp(a.rows(), rows, cols, w.data(), v.rows());
        const bool plainOk = plain::svdcmp(pa.rows(), rows, cols, pw.data(), pv.rows());
        ASSERT_EQ(ok, plainOk) << rows << 'x' << cols;
        // memcmp compares the bytes, so even a difference between +0 and −0 counts.
        EXPECT_EQ(0, std::memcmp(w.data(), pw.data(), w.size() * sizeof(double))) << rows << 'x' << cols;
        const RowMatrix u = a.matrix(), pu = pa.matrix(), vm = v.matrix(), pvm = pv.matrix();
        EXPECT_EQ(0, std::memcmp(u.data(), pu.data(), size_t(u.size()) * sizeof(double))) << rows << 'x' << cols;
        EXPECT_EQ(0, std::memcmp(vm.data(), pvm.data(), size_t(vm.size()) * sizeof(double))) << rows << 'x' << cols;
    }
}

// The hypotenuse keeps its single-precision values in locals: decompositions on
// several threads at once give exactly the results of one thread.
TEST(KVSvd, ConcurrentDecompositionsGiveTheSerialResults)
{
    Random rnd(36);
    std::vector<RowMatrix> inputs;
    for (int i = 0; i < 6; ++i)
        inputs.push_back(randomMatrix(rnd, 24, 20));
    std::vector<Eigen::VectorXd> serial;
    // Single-thread results, computed before any thread starts, serve as the reference.
    for (const RowMatrix& m : inputs)
        serial.push_back(decompose(m).w);

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < inputs.size(); ++i)
                    if (decompose(inputs[i]).w != serial[i])
                        ++mismatches[size_t(t)];
        });
    for (std::thread& t : threads)
        t.join();
    // Four threads, 20 rounds and six matrices must all match the serial values exactly.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
