/*
 * Tests radialBasisFitting, which solves for one weight per node from the kernel φ(r) = r²(ln r −
 * c) with a zero diagonal, applied to the node values minus their mean. It also tests
 * getRadialBasisValue, which evaluates the surface from the node arrays passed again plus the
 * fitted RadialBasisSurface. A written-out SVD fit is the bit-exact reference, and Eigen solves
 * are the approximate one. The fitted weights are a heap array the caller must release, which
 * Model does. Other cases cover exact node hits, refits, empty or non-positive counts and
 * coincident nodes.
 */
#include "numerics/KVRadialBasisSurface.h"

#include "numerics/KVOneBasedMatrix.h"
#include "numerics/KVSvd.h"

#include "EigenOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

// The holder's duty: release the weights of the last fit.
struct Model {
    RadialBasisSurface s;
    // delete[] releases the weights array that radialBasisFitting leaves in s. Copying a Model
    // would share that pointer and release it twice, so each test keeps its Model in one place.
    ~Model() { delete[] s.weights; }
};

struct Nodes {
    // Parallel coordinate and value arrays with one entry per node, in the form the fitting
    // functions take.
    std::vector<double> x, y, z;
    int size() const { return int(x.size()); }
    void add(double px, double py, double pz)
    {
        x.push_back(px);
        y.push_back(py);
        z.push_back(pz);
    }
};

// Nodes on a jittered grid with a smooth value, like calibration points.
Nodes gridNodes(Random& rnd, int rows, int cols, double spacing)
{
    Nodes n;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Jitter of at most 20% of the spacing keeps nodes off an exact grid but at least 0.6
            // spacings apart, so no two coincide.
            const double x = c * spacing + rnd.uniform(-0.2, 0.2) * spacing;
            const double y = r * spacing + rnd.uniform(-0.2, 0.2) * spacing;
            n.add(x, y, 50.0 + 0.3 * x - 0.1 * y + 2.0 * std::sin(x / 40.0) * std::cos(y / 30.0));
        }
    return n;
}

Eigen::MatrixXd kernelMatrix(const Nodes& n, double c)
{
    Eigen::MatrixXd a(n.size(), n.size());
    for (int i = 0; i < n.size(); ++i)
        for (int j = 0; j < n.size(); ++j) {
            const double r = std::hypot(n.x[size_t(i)] - n.x[size_t(j)], n.y[size_t(i)] - n.y[size_t(j)]);
            // The zero diagonal avoids 0·(ln 0 − c). This oracle uses hypot and a different
            // product order, so it matches the fit only within a tolerance.
            a(i, j) = i == j ? 0.0 : r * r * (std::log(r) - c);
        }
    return a;
}

double value(const Nodes& n, const Model& m, double qx, double qy)
{
    return getRadialBasisValue(n.x.data(), n.y.data(), n.z.data(), qx, qy, m.s);
}

void fit(const Nodes& n, double c, Model& m)
{
    radialBasisFitting(n.x.data(), n.y.data(), n.z.data(), n.size(), c, m.s);
}

// The fit written out plainly: the kernel matrix, the decomposition, then
// P = V·diag(1/w)·Uᵀ in full and weights = P·(z − mean).
std::vector<double> plainWeights(const Nodes& n, double c)
{
    const int count = n.size();
    double mean = 0.0;
    for (double z : n.z)
        mean += z;
    mean /= count;
    // Indexed from 1, like w, whose entry 0 is never read.
    KVOneBasedMatrix a(count, count), v(count, count);
    for (int i = 1; i <= count; ++i)
        for (int j = 1; j <= count; ++j) {
            const double dx = n.x[size_t(i - 1)] - n.x[size_t(j - 1)];
            const double dy = n.y[size_t(i - 1)] - n.y[size_t(j - 1)];
            const double r = std::sqrt(dy * dy + dx * dx);
            // The sum is written as sqrt(dy² + dx²) and the product as (ln r − c)·r·r in exactly
            // this order, since the fit's weights must match these bits.
            a[i][j] = i == j ? 0.0 : (std::log(r) - c) * r * r;
        }
    std::vector<double> w(size_t(count) + 1);
    // After the call, a is read as U and v as V, with the singular values in w[1..count].
    svdcmp(a.rows(), count, count, w.data(), v.rows());
    std::vector<std::vector<double>> p(size_t(count) + 1, std::vector<double>(size_t(count) + 1));
    for (int i = 1; i <= count; ++i)
        for (int j = 1; j <= count; ++j) {
            double s = 0.0;
            for (int k = 1; k <= count; ++k)
                s += v[i][k] / w[size_t(k)] * a[j][k];
            p[size_t(i)][size_t(j)] = s;
        }
    std::vector<double> weights(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        double s = 0.0;
        for (int j = 1; j <= count; ++j)
            s += p[size_t(i)][size_t(j)] * (n.z[size_t(j - 1)] - mean);
        weights[size_t(i - 1)] = s;
    }
    return weights;
}

} // namespace

// The weights feed integer table cells: the fit must keep the plain order of
// operations to the bit, whatever it does to be quick.
TEST(KVRadialBasisSurface, WeightsEqualThePlainComputationBitForBit)
{
    Random rnd(60);
    // Node counts 3, 4, 6, 12 and 16, and one less of each.
    for (auto shape : {std::make_pair(1, 3), std::make_pair(1, 4), std::make_pair(2, 3), std::make_pair(3, 4),
                       std::make_pair(4, 4)}) {
        const Nodes n = gridNodes(rnd, shape.first, shape.second, 12.0);
        for (int drop = 0; drop < 2; ++drop) {
            Nodes m = n;
            if (drop) {
                m.x.pop_back();
                m.y.pop_back();
                m.z.pop_back();
            }
            Model model;
            fit(m, 1000.0, model);
            const std::vector<double> expected = plainWeights(m, 1000.0);
            ASSERT_EQ(model.s.count, m.size());
            // EXPECT_EQ on whole vectors demands every bit to be equal, not mere closeness.
            EXPECT_EQ(std::vector<double>(model.s.weights, model.s.weights + model.s.count), expected)
                << m.size() << " nodes";
        }
    }
}

TEST(KVRadialBasisSurface, WeightsSolveTheZeroDiagonalKernelSystem)
{
    Random rnd(61);
    for (double c : {0.0, 2.0, 7.5}) {
        const Nodes n = gridNodes(rnd, 4, 5, 10.0);
        Model m;
        fit(n, c, m);
        ASSERT_EQ(m.s.count, n.size());
        // The surface stores c unchanged as logOffset, and the mean of the node values as mean.
        EXPECT_EQ(m.s.logOffset, c);
        const Eigen::VectorXd z = Eigen::Map<const Eigen::VectorXd>(n.z.data(), n.size());
        EXPECT_DOUBLE_EQ(m.s.mean, z.mean());
        const Eigen::Map<const Eigen::VectorXd> w(m.s.weights, n.size());
        const Eigen::MatrixXd a = kernelMatrix(n, c);
        const Eigen::VectorXd rhs = z.array() - z.mean();
        // Relative residual of A·w = z − mean for the zero-diagonal kernel, followed by agreement
        // with an LU solve of the same system.
        EXPECT_LT((a * w - rhs).norm(), 1e-8 * rhs.norm()) << "offset " << c;
        const Eigen::VectorXd lu = a.partialPivLu().solve(rhs);
        EXPECT_LT((w - lu).norm(), 1e-7 * lu.norm()) << "offset " << c;
    }
}

TEST(KVRadialBasisSurface, SurfaceInterpolatesItsNodes)
{
    Random rnd(62);
    const Nodes n = gridNodes(rnd, 5, 5, 20.0);
    Model m;
    fit(n, 3.0, m);
    for (int i = 0; i < n.size(); ++i) {
        // Exactly at a node: the node's own value, not the formula.
        EXPECT_EQ(value(n, m, n.x[size_t(i)], n.y[size_t(i)]), n.z[size_t(i)]);
        // Near it, the formula tends to it.
        EXPECT_NEAR(value(n, m, n.x[size_t(i)] + 1e-6, n.y[size_t(i)] - 1e-6), n.z[size_t(i)], 1e-6) << i;
    }
    // Between the nodes the surface stays near the smooth function sampled.
    const double between = value(n, m, 30.0, 50.0);
    // The expected value is the smooth function gridNodes samples, at a point between nodes. The
    // 0.5 tolerance allows for the interpolation error.
    EXPECT_NEAR(between, 50.0 + 0.3 * 30 - 0.1 * 50 + 2.0 * std::sin(30 / 40.0) * std::cos(50 / 30.0), 0.5);
}

TEST(KVRadialBasisSurface, ThreeNodesApproachTheirValues)
{
    Nodes n;
    // Not at unit distances with offset 0: φ(1) = 0 would make the system singular.
    n.add(0, 0, 1);
    n.add(2, 0, 2);
    n.add(0, 3, 3);
    Model m;
    // The mean of 1, 2 and 3 is 2. The pairwise distances 2, 3 and √13 all give φ ≠ 0 at offset
    // 0.5.
    fit(n, 0.5, m);
    EXPECT_DOUBLE_EQ(m.s.mean, 2.0);
    for (int i = 0; i < 3; ++i) {
        const double d1 = std::abs(value(n, m, n.x[size_t(i)] + 1e-3, n.y[size_t(i)]) - n.z[size_t(i)]);
        const double d2 = std::abs(value(n, m, n.x[size_t(i)] + 1e-5, n.y[size_t(i)]) - n.z[size_t(i)]);
        // Moving closer must shrink the error: 1e-5 away must beat 1e-3 away and stay within 1e-4.
        EXPECT_LT(d2, d1) << i;
        EXPECT_LT(d2, 1e-4) << i;
    }
}

TEST(KVRadialBasisSurface, EmptyModelGivesZero)
{
    Model m;
    const double x[1] = {1}, y[1] = {1}, z[1] = {5};
    // A default RadialBasisSurface answers 0 without reading the node arrays, even when they are
    // null.
    EXPECT_EQ(getRadialBasisValue(x, y, z, 1, 1, m.s), 0.0);
    EXPECT_EQ(getRadialBasisValue(nullptr, nullptr, nullptr, 3, 4, m.s), 0.0);
}

TEST(KVRadialBasisSurface, NoNodesKeepTheFit)
{
    Random rnd(63);
    const Nodes n = gridNodes(rnd, 3, 3, 10.0);
    Model m;
    fit(n, 1.0, m);
    const RadialBasisSurface before = m.s;
    const std::vector<double> weights(m.s.weights, m.s.weights + m.s.count);
    const double q = value(n, m, 4.0, 6.0);
    for (int count : {0, -1, -1000}) {
        // A count of zero or less changes nothing: the weights pointer, count, offset, mean,
        // weight values and surface values all stay as before.
        radialBasisFitting(n.x.data(), n.y.data(), n.z.data(), count, 9.0, m.s);
        EXPECT_EQ(m.s.weights, before.weights) << count;
        EXPECT_EQ(m.s.count, before.count);
        EXPECT_EQ(m.s.logOffset, before.logOffset);
        EXPECT_EQ(m.s.mean, before.mean);
        EXPECT_EQ(std::vector<double>(m.s.weights, m.s.weights + m.s.count), weights);
        EXPECT_EQ(value(n, m, 4.0, 6.0), q);
    }
    // An empty model stays empty.
    Model empty;
    radialBasisFitting(nullptr, nullptr, nullptr, 0, 1.0, empty.s);
    EXPECT_EQ(empty.s.count, 0);
    EXPECT_EQ(empty.s.weights, nullptr);
}

// A refit with another node count replaces the weights; the sanitizer build sees
// the old array released and the new one used within its bounds.
TEST(KVRadialBasisSurface, RefitWithAnotherCountReplacesTheWeights)
{
    Random rnd(64);
    Model m;
    // Node counts of 9, 15, 6 and 12 grow and shrink in turn, so each refit replaces an array of
    // another size.
    for (int rows : {3, 5, 2, 4}) {
        const Nodes n = gridNodes(rnd, rows, 3, 10.0);
        fit(n, 2.0, m);
        ASSERT_EQ(m.s.count, n.size());
        for (int i = 0; i < n.size(); ++i)
            EXPECT_NEAR(value(n, m, n.x[size_t(i)] + 1e-7, n.y[size_t(i)]), n.z[size_t(i)], 1e-6);
    }
}

TEST(KVRadialBasisSurface, CoincidentNodesGiveANonFiniteSurfaceButExactHitsStillAnswer)
{
    Nodes n;
    n.add(0, 0, 1);
    n.add(10, 0, 2);
    n.add(10, 0, 7);  // the same point as node 1
    n.add(0, 10, 3);
    n.add(10, 10, 4);
    Model m;
    // As the kernel is written in plainWeights, the coincident pair gives 0·(−∞) = NaN off the
    // diagonal, and the surface between nodes comes out non-finite.
    fit(n, 1.0, m);
    ASSERT_EQ(m.s.count, 5);
    EXPECT_FALSE(std::isfinite(value(n, m, 5.0, 5.0)));
    EXPECT_EQ(value(n, m, 10.0, 0.0), 2.0);  // the first node there
    // An exact hit still answers with the stored value, even though the weighted sum is not
    // finite.
    EXPECT_EQ(value(n, m, 0.0, 10.0), 3.0);
}
