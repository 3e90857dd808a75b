#pragma once
// The EN 15302 reference cases: wheel and rail profiles, rolling-radius-difference
// functions and the conicity tolerance band, read from tests/data/en15302.

#include "core/KVProfile.h"

#include <fstream>
#include <string>
#include <vector>

namespace en15302 {

struct Case
{
    const char* name;
    const char* wheelL;
    const char* wheelR;
    float rollRadiusL;
    float rollRadiusR;
    int firstGridStep; // displacement of the first Δr value, in 0.1 mm steps
};

// E5 to E8 put a wheel 2 mm smaller in diameter on the left.
inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"E1", "A", "A", 460.0f, 460.0f, -68}, {"E2", "B", "B", 460.0f, 460.0f, -68},
        {"E3", "H", "H", 460.0f, 460.0f, -68}, {"E4", "I", "I", 460.0f, 460.0f, -71},
        {"E5", "A", "A", 459.0f, 460.0f, -68}, {"E6", "B", "B", 459.0f, 460.0f, -69},
        {"E7", "H", "H", 459.0f, 460.0f, -68}, {"E8", "I", "I", 459.0f, 460.0f, -71},
        {"E9", "A", "B", 460.0f, 460.0f, -68},
    };
    return all;
}

constexpr float kGauge = 1435.0f;
constexpr float kBackToBack = 1360.0f;
constexpr unsigned int kAmplitudeCount = 100;
constexpr float kEdgeGap = 0.0007f;

inline std::vector<float> readNumbers(const std::string& file)
{
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/en15302/" + file);
    std::vector<float> numbers;
    float value = 0.0f;
    while (in >> value)
        numbers.push_back(value);
    return numbers;
}

// The files hold y upwards; the program's profiles hold it downwards.
inline KVMath::KVProfile readProfile(const std::string& file)
{
    const std::vector<float> n = readNumbers(file);
    KVMath::KVProfile profile;
    for (std::size_t i = 0; i + 1 < n.size(); i += 2)
        profile += KVMath::KVPointXY(n[i], -n[i + 1]);
    return profile;
}

inline KVMath::KVProfile wheel(const char* name)
{
    return readProfile(std::string("wheel_") + name + ".dat");
}

inline KVMath::KVProfile rail()
{
    return readProfile("rail_A.dat");
}

inline KVMath::KVProfile radiusDiff(const Case& c)
{
    const std::vector<float> values = readNumbers(std::string("dr_") + c.name + ".dat");
    KVMath::KVProfile d;
    for (std::size_t k = 0; k < values.size(); ++k)
        d += KVMath::KVPointXY(float(c.firstGridStep + int(k)) * 0.1f, values[k]);
    return d;
}

// Reference conicity with its tolerance band, one row per 0.1 mm of amplitude.
struct Band
{
    std::vector<float> amplitude, reference, upper, lower;

    bool covers(float a) const { return !amplitude.empty() && a >= amplitude.front() && a <= amplitude.back(); }

    // Whether the conicity at amplitude a lies in the band, its limits linearly
    // interpolated between the tabulated amplitudes.
    bool holds(float a, float conicity) const
    {
        std::size_t i = 1;
        while (i + 1 < amplitude.size() && amplitude[i] < a)
            ++i;
        const float t = (a - amplitude[i - 1]) / (amplitude[i] - amplitude[i - 1]);
        const float low = lower[i - 1] + t * (lower[i] - lower[i - 1]);
        const float high = upper[i - 1] + t * (upper[i] - upper[i - 1]);
        return conicity >= low && conicity <= high;
    }
};

inline Band band(const Case& c)
{
    const std::vector<float> n = readNumbers(std::string("ref_") + c.name + ".dat");
    Band b;
    for (std::size_t i = 0; i + 5 < n.size(); i += 6) {
        b.amplitude.push_back(n[i]);
        b.reference.push_back(n[i + 1]);
        b.upper.push_back(n[i + 2]);
        b.lower.push_back(n[i + 3]);
    }
    return b;
}

} // namespace en15302
