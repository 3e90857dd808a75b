/*
 * Tests pca and pcaTransform. pca reads m samples of n values, row by row, and writes their mean
 * and an n×n axis matrix whose columns are principal directions ordered by falling spread.
 * pcaTransform rewrites samples in place as coordinates along those axes. Results are compared
 * with Eigen's self-adjoint eigen solver on the centred scatter matrix. The failure paths are
 * pinned down: no samples, negative sizes and a non-finite sample.
 */
#include "numerics/KVPca.h"

#include "EigenOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KVMath;

namespace {

// A value no computation here produces, used to see which outputs a failing call leaves untouched.
const double kSentinel = -12345.678;

} // namespace

TEST(KVPca, PointsOnALineGiveItsDirectionFirst)
{
    const Eigen::Vector3d direction = Eigen::Vector3d(1, -2, 0.5).normalized();
    const Eigen::Vector3d base(3, 1, -2);
    std::vector<double> data;
    for (double t : {-2.0, -1.0, 0.5, 1.5, 4.0})
        for (int k = 0; k < 3; ++k)
            data.push_back(base(k) + t * direction(k));
    const std::vector<double> original = data;

    double mean[3], axes[9];
    ASSERT_TRUE(pca(data.data(), 5, 3, mean, axes));
    // pca must leave its input unchanged; only pcaTransform writes samples.
    EXPECT_EQ(data, original);
    const Matrix3r a = asMatrix33(axes);
    // The decomposition's rotations are exact to single-precision ratios only.
    EXPECT_NEAR(std::abs(a.col(0).dot(direction)), 1.0, 1e-7);
    EXPECT_LT((a.transpose() * a - Matrix3r::Identity()).norm(), 1e-7);
    // The line parameters −2, −1, 0.5, 1.5 and 4 average 0.6, so the mean is base + 0.6·direction.
    EXPECT_LT((asVector3(mean) - (base + 0.6 * direction)).norm(), 1e-14);

    pcaTransform(data.data(), 5, 3, mean, axes);
    for (int i = 0; i < 5; ++i) {
        // Points on one line have no spread across it, so coordinates 2 and 3 vanish after the
        // transform.
        EXPECT_NEAR(data[size_t(i) * 3 + 1], 0.0, 1e-12) << i;
        EXPECT_NEAR(data[size_t(i) * 3 + 2], 0.0, 1e-12) << i;
    }
}

TEST(KVPca, AxesAreSortedAndMatchTheCovarianceEigenvectors)
{
    Random rnd(41);
    for (int trial = 0; trial < 10; ++trial) {
        const int m = 40, n = 4;
        // Spreads 10, 5, 2 and 0.5 along a random orthogonal frame.
        const Eigen::MatrixXd frame = Eigen::HouseholderQR<Eigen::MatrixXd>(
                                          Eigen::MatrixXd::NullaryExpr(n, n, [&] { return rnd.uniform(); }))
                                          .householderQ();
        const double spread[4] = {10, 5, 2, 0.5};
        RowMatrix data(m, n);
        for (int i = 0; i < m; ++i) {
            Eigen::VectorXd p = Eigen::VectorXd::Constant(n, 7.0);
            for (int k = 0; k < n; ++k)
                p += frame.col(k) * spread[k] * rnd.uniform();
            data.row(i) = p.transpose();
        }
        std::vector<double> mean(n), axes(size_t(n * n));
        ASSERT_TRUE(pca(data.data(), m, n, mean.data(), axes.data()));
        const RowMatrix centred = data.rowwise() - data.colwise().mean();
        // Reference eigenvectors of the centred scatter matrix. A column may differ in sign, hence
        // the absolute dot product.
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(centred.transpose() * centred);
        const RowMatrix a = asMatrix(axes.data(), n, n);
        for (int k = 0; k < n; ++k)  // Eigen sorts ascending
            EXPECT_NEAR(std::abs(a.col(k).dot(eig.eigenvectors().col(n - 1 - k))), 1.0, 1e-7) << k;

        // The transform gives coordinates whose spread falls column by column.
        RowMatrix t = data;
        pcaTransform(t.data(), m, n, mean.data(), axes.data());
        for (int k = 1; k < n; ++k)
            EXPECT_GT(t.col(k - 1).squaredNorm(), t.col(k).squaredNorm());
        // Each transformed column sums to zero because the mean is subtracted before projecting.
        EXPECT_LT(t.colwise().sum().cwiseAbs().maxCoeff(), 1e-10);
    }
}

TEST(KVPca, NoSamplesGiveFalseWithZeroMeanAndAxes)
{
    double mean[2] = {kSentinel, kSentinel};
    double axes[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    const double none[1] = {0};
    // With no samples the result is false, and mean and axes are zeroed rather than left as they
    // were.
    EXPECT_FALSE(pca(none, 0, 2, mean, axes));
    for (double v : mean)
        EXPECT_EQ(v, 0.0);
    for (double v : axes)
        EXPECT_EQ(v, 0.0);
}

TEST(KVPca, NegativeSizesWriteNothing)
{
    double data[4] = {1, 2, 3, 4};
    double mean[2] = {kSentinel, kSentinel};
    double axes[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    // Negative m or n is refused before anything is written, unlike m = 0.
    EXPECT_FALSE(pca(data, -1, 2, mean, axes));
    EXPECT_FALSE(pca(data, 2, -2, mean, axes));
    for (double v : mean)
        EXPECT_EQ(v, kSentinel);
    for (double v : axes)
        EXPECT_EQ(v, kSentinel);
    pcaTransform(data, -1, 2, mean, axes);
    pcaTransform(data, 2, -2, mean, axes);
    EXPECT_EQ(data[0], 1.0);
    EXPECT_EQ(data[3], 4.0);
}

TEST(KVPca, FailedDecompositionKeepsTheMeansAndZeroAxes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double data[6] = {1, 2, 3, nan, 5, 1};  // 3 samples of 2
    double mean[2], axes[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    // The means are kept: column 0 averages 1, 3 and 5 to 3, and column 1 carries the NaN. The
    // failing decomposition then zeroes the axes.
    EXPECT_FALSE(pca(data, 3, 2, mean, axes));
    EXPECT_DOUBLE_EQ(mean[0], 3.0);
    EXPECT_TRUE(std::isnan(mean[1]));
    for (double v : axes)
        EXPECT_EQ(v, 0.0);
}
