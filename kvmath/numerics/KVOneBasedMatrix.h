#pragma once
// The 1-based matrix that svdcmp works on: row pointers 1..rows, each row holding
// elements 1..cols; index 0 of the pointer table and of every row is never used.
// The rows share one block, so a row is contiguous and the whole matrix is one
// allocation.

#include <vector>

namespace KVMath {

class KVOneBasedMatrix
{
public:
    // rows and cols must not be negative.
    KVOneBasedMatrix(int rows, int cols)
        : stride_(static_cast<size_t>(cols) + 1),
          data_(static_cast<size_t>(rows) * stride_, 0.0),
          rows_(static_cast<size_t>(rows) + 1, nullptr)
    {
        for (int i = 1; i <= rows; ++i)
            rows_[static_cast<size_t>(i)] = data_.data() + static_cast<size_t>(i - 1) * stride_;
    }

    KVOneBasedMatrix(const KVOneBasedMatrix&) = delete;
    KVOneBasedMatrix& operator=(const KVOneBasedMatrix&) = delete;

    double** rows() { return rows_.data(); }
    double* operator[](int i) { return rows_[static_cast<size_t>(i)]; }

    // Fills rows 1..rows from a 0-based row-major table of rows × cols doubles.
    void assign(const double* table)
    {
        const size_t cols = stride_ - 1;
        for (size_t i = 1; i < rows_.size(); ++i)
            for (size_t j = 0; j < cols; ++j)
                rows_[i][j + 1] = table[(i - 1) * cols + j];
    }

private:
    size_t stride_;
    std::vector<double> data_;
    std::vector<double*> rows_;
};

} // namespace KVMath
