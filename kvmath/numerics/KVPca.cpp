/*
 * Finds principal directions by centring the samples on their column means and taking the SVD of
 * the centred m×n table. The right singular vectors, reordered by decreasing singular value,
 * become the columns of axes. pcaTransform projects rows onto those columns about the same mean.
 */
#include "KVPca.h"

#include "KVOneBasedMatrix.h"
#include "KVSvd.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KVMath {

bool pca(const double* data, int m, int n, double* mean, double* axes)
{
    if (m < 0 || n < 0)
        return false;
    std::fill(mean, mean + n, 0.0);
    std::fill(axes, axes + static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    // Without samples there is no mean to take (0/0).
    if (m == 0)
        return false;

    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += data[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)];
        mean[j] = s / m;
    }

    // svdcmp takes 1-based row pointers and overwrites its input, so the centred values go into a
    // KVOneBasedMatrix and data is left alone.
    KVOneBasedMatrix a(m, n);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j)
            a[i][j] = data[static_cast<size_t>(i - 1) * static_cast<size_t>(n) + static_cast<size_t>(j - 1)] - mean[j - 1];
    KVOneBasedMatrix v(n, n);
    std::vector<double> w(static_cast<size_t>(n) + 1, 0.0);
    if (!svdcmp(a.rows(), m, n, w.data(), v.rows()))
        return false;

    std::vector<std::pair<double, int>> order;
    order.reserve(static_cast<size_t>(n));
    for (int j = 1; j <= n; ++j)
        order.emplace_back(w[static_cast<size_t>(j)], j);
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<double, int>& p, const std::pair<double, int>& q) { return p.first > q.first; });
    // Column k of axes is column order[k] of v: the right singular vector of the k-th largest
    // value.
    for (int k = 0; k < n; ++k) {
        const int column = order[static_cast<size_t>(k)].second;
        for (int r = 0; r < n; ++r)
            axes[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(k)] = v[r + 1][column];
    }
    return true;
}

void pcaTransform(double* data, int m, int n, const double* mean, const double* axes)
{
    if (m < 0 || n < 0)
        return;
    // The row is overwritten in place, so its centred values are copied into d first; otherwise
    // row[k] would be read back as an input for later k.
    std::vector<double> d(static_cast<size_t>(n));
    for (int i = 0; i < m; ++i) {
        double* row = data + static_cast<size_t>(i) * static_cast<size_t>(n);
        for (int j = 0; j < n; ++j)
            d[static_cast<size_t>(j)] = row[j] - mean[j];
        for (int k = 0; k < n; ++k) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s += axes[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(k)] * d[static_cast<size_t>(j)];
            row[k] = s;
        }
    }
}

} // namespace KVMath
