#pragma once

// A 2-D vector or point; (0, 0) when default-constructed.
template<typename T>
class KVVector2D
{
public:
    KVVector2D() : x(0), y(0) {}
    KVVector2D(T x_, T y_) : x(x_), y(y_) {}

    T x;
    T y;
};
