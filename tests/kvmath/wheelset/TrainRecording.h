#pragma once
// Test and benchmark support: synthetic recordings of a passing train as one
// sensor sees it, written with the library's record writers, with the truth
// beside them.
//
// Sensor frame: x lateral in the EN wheel frame, y growing away from the axle.
// A wheel crossing the laser plane at distance d from its axle shows the cut
// y = kAxleY - sqrt(r(x)^2 - d^2) of its profile (r = R - y_en, the flange lowest),
// below the level line y = kLevel; the rail head and the car body lie above it.

#include "../duduvedo/EN15302Data.h"

#include "core/KVProfile.h"
#include "core/KVProfileZ.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace train {

constexpr float kLevel = 150.0f;   // level line y = kLevel (k = 0)
constexpr float kAxleY = 560.0f;
constexpr float kTreadRadius = 460.0f;
constexpr float kStep = 5.0f;      // distance the train moves between profiles, mm

struct Layout
{
    int wheels = 3;
    int minProfiles = 20;      // wheel profiles per wheel, drawn from [min, max]
    int maxProfiles = 40;
    int minGap = 30;           // profiles without a wheel between wheels (and before the first)
    int maxGap = 60;
    int wheelStride = 4;       // every n-th EN wheel point (1000 in all)
    int railStride = 6;        // every n-th rail point (1000 in all)
    int bodyPoints = 160;
    float noise = 0.03f;       // sigma, mm
    double dropout = 0.02;     // chance that a point is lost
    double emptyRate = 0.02;   // chance that a profile without a wheel is empty
    double zRate = 0.5;        // chance that a record is a profile with z
    unsigned seed = 1234u;
};

struct Truth
{
    std::vector<int> starts;  // record number (from 1) of each wheel's first profile
    std::vector<int> lengths; // profiles of each wheel
    int records = 0;
};

class Generator
{
public:
    explicit Generator(const Layout& layout)
        : s(layout), rng(layout.seed), wheel(en15302::readNumbers("wheel_A.dat")), rail(en15302::readNumbers("rail_A.dat"))
    {
    }

    // One profile; d is the wheel's distance from the laser plane, NaN for none.
    KVMath::KVProfile profile(float d, bool allowEmpty)
    {
        KVMath::KVProfile p;
        if (allowEmpty && chance(s.emptyRate))
            return p;
        if (!std::isnan(d)) {
            for (std::size_t i = 0; i + 1 < wheel.size(); i += 2 * std::size_t(s.wheelStride)) {
                const float r = kTreadRadius - wheel[i + 1];
                add(p, wheel[i], kAxleY - std::sqrt(r * r - d * d));
            }
        }
        for (std::size_t i = 0; i + 1 < rail.size(); i += 2 * std::size_t(s.railStride))
            add(p, rail[i], 220.0f + rail[i + 1]);
        for (int i = 0; i < s.bodyPoints; ++i)
            add(p, -100.0f + 200.0f * float(i) / float(s.bodyPoints), 300.0f);
        return p;
    }

    // Writes the train into the file; true when every record was written.
    bool write(const QString& path, Truth& truth)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        truth = Truth();
        std::uniform_int_distribution<int> length(s.minProfiles, s.maxProfiles);
        std::uniform_int_distribution<int> gap(s.minGap, s.maxGap);
        bool ok = true;
        for (int w = 0; w < s.wheels && ok; ++w) {
            for (int g = gap(rng); g > 0 && ok; --g)
                ok = record(f, profile(kNaN, true), truth);
            const int n = length(rng);
            truth.starts.push_back(truth.records + 1);
            truth.lengths.push_back(n);
            for (int j = 0; j < n && ok; ++j)
                ok = record(f, profile((float(j) - float(n - 1) / 2.0f) * kStep, false), truth);
        }
        for (int g = gap(rng); g > 0 && ok; --g)
            ok = record(f, profile(kNaN, true), truth);
        return ok;
    }

private:
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

    void add(KVMath::KVProfile& p, float x, float y)
    {
        if (chance(s.dropout))
            return;
        std::normal_distribution<float> n(0.0f, s.noise);
        p.points.append(KVMath::KVPointXY(x + n(rng), y + n(rng)));
    }

    bool record(QFile& f, const KVMath::KVProfile& p, Truth& truth)
    {
        ++truth.records;
        if (chance(s.zRate)) {
            KVMath::KVProfileZ z;
            z = p;
            z.z = float(truth.records);
            return z.writeToFile(f);
        }
        return p.writeToFile(f);
    }

    Layout s;
    std::mt19937 rng;
    std::vector<float> wheel;
    std::vector<float> rail;
};

// The settings that find the sensor of serial number `serial` in group 1.
inline void configure(QSettings& settings, int serial, int minProfsInWheel = 5)
{
    settings.setValue("SENSOR1/SN", serial);
    settings.setValue("minProfsInWheel", minProfsInWheel);
    settings.setValue("SENSOR1/level_k", 0.0f);
    settings.setValue("SENSOR1/level_b", kLevel);
    settings.setValue("SENSOR1/lowlevel_k", 0.0f);
    settings.setValue("SENSOR1/lowlevel_b", -1000.0f);
}

} // namespace train
