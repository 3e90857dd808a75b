#pragma once
// Test helper: a spline coefficient table and the row pointers it is passed as.

#include <vector>

class SplineTable
{
public:
    explicit SplineTable(int rows) : values(size_t(rows > 0 ? rows : 0) * 4u), pointers(size_t(rows > 0 ? rows : 0))
    {
        for (size_t i = 0; i < pointers.size(); ++i)
            pointers[i] = &values[i * 4u];
    }
    double** rows() { return pointers.data(); }
    double* row(int i) { return pointers[size_t(i)]; }

private:
    std::vector<double> values;
    std::vector<double*> pointers;
};
