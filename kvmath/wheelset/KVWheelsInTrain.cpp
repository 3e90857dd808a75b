#include "KVWheelsInTrain.h"

#include "KVWheelFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {

namespace {

// Reads a per-wheel file; a file that cannot be read gives an empty profile.
bool readWheelFile(const QString& path, KVProfile& profile)
{
    if (profile.readFromFile(path) >= 0)
        return true;
    profile.clear();
    return false;
}

// At least `needed` different x values: fewer leave the polynomial undetermined.
bool hasDistinctAbscissae(const KVProfile& profile, int needed)
{
    if (profile.size() < needed)
        return false;
    std::vector<float> seen;
    seen.reserve(std::size_t(needed));
    for (const KVPointXY& p : profile.points) {
        if (std::find(seen.begin(), seen.end(), p.x) == seen.end()) {
            seen.push_back(p.x);
            if (int(seen.size()) >= needed)
                return true;
        }
    }
    return false;
}

// "SENSOR1" or "SENSOR2", whichever carries the serial number first; empty for none.
QString pairGroup(QSettings& s, int serial)
{
    for (const char* g : {"SENSOR1", "SENSOR2"})
        if (s.value(QLatin1String(g) + QStringLiteral("/SN"), 0).toInt() == serial)
            return QLatin1String(g);
    return QString();
}

// The profile of wheel w with the most points below the level line (the lower
// profile number on a tie), cut at it. False when the wheel has no first file or
// only empty profiles.
bool richestProfile(const QString& folder, int wheel, const KVLine& level, KVProfile& best)
{
    if (!QFile::exists(perWheelFileName(folder, wheel, 1)))
        return false;
    int bestCount = 0;
    KVProfile p;
    for (int n = 1; QFile::exists(perWheelFileName(folder, wheel, n)); ++n) {
        readWheelFile(perWheelFileName(folder, wheel, n), p);
        p.removeHighLevel(level);
        if (p.size() > bestCount) {
            bestCount = p.size();
            best = p;
        }
    }
    return bestCount > 0;
}

float cosOfAtan(float k)
{
    return std::fabs(std::cos(std::atan(k)));
}

} // namespace

float KESTA_calcWheelsDist(KVProfile& profileA, KVProfile& profileB, KVLine lineA, KVLine lineB, float lineDistance)
{
    for (KVProfile* p : {&profileA, &profileB})
        p->points.erase(p->points.begin() + p->points.size() / 2, p->points.end());
    KVLine fitA, fitB;
    profileA.calcLine(fitA);
    profileB.calcLine(fitB);
    return (fitA.b - lineA.b) * cosOfAtan(lineA.k) + lineDistance + (fitB.b - lineB.b) * cosOfAtan(lineB.k);
}

bool KESTA_calcWheelsDistInTrain(QString recordingA, QString recordingB, int count, QSettings* settings, float* out)
{
    if (!settings)
        return false;
    QSettings& s = *settings;
    const RecordingName nameA = parseRecordingName(recordingA);
    const QString groupA = pairGroup(s, nameA.serial);
    if (groupA.isEmpty() || !QFileInfo(nameA.folder).isDir())
        return false;
    const RecordingName nameB = parseRecordingName(recordingB);
    const QString groupB = pairGroup(s, nameB.serial);
    if (groupB.isEmpty() || !QFileInfo(nameB.folder).isDir())
        return false;

    auto f = [&s](const QString& key) { return s.value(key, 0.0f).toFloat(); };
    const KVLine refA(f(groupA + QStringLiteral("/k2")), f(groupA + QStringLiteral("/b2")));
    const KVLine refB(f(groupB + QStringLiteral("/k2")), f(groupB + QStringLiteral("/b2")));
    const float lineDistance = f(QStringLiteral("calibrLines2"));
    const KVLine levelA(f(groupA + QStringLiteral("/level_k")), f(groupA + QStringLiteral("/level_b")));
    const KVLine levelB(f(groupB + QStringLiteral("/level_k")), f(groupB + QStringLiteral("/level_b")));
    if (count < 1)
        return true;

    for (int w = 1; w <= count; ++w) {
        KVProfile a, b;
        if (!richestProfile(nameA.folder, w, levelA, a) || !richestProfile(nameB.folder, w, levelB, b))
            return false;
        out[w - 1] = KESTA_calcWheelsDist(a, b, refA, refB, lineDistance);
    }
    return true;
}

bool KESTA_detectDefectsInTrain(QString recording, QSettings* settings, unsigned char* flagsLow,
                                unsigned char* flagsHigh, int count)
{
    if (!settings)
        return false;
    QSettings& s = *settings;
    const RecordingName name = parseRecordingName(recording);
    const int group = findSensorGroup(s, name.serial);
    if (group == 0 || !QFileInfo(name.folder).isDir())
        return false;
    if (s.value(QStringLiteral("use"), 0).toInt() == 0)
        return false;
    const int degree = s.value(QStringLiteral("polynomDegree"), 20).toInt();
    const float maxDeviation = s.value(QStringLiteral("maxDeviation"), 0.3f).toFloat();
    const int pointsHigher = s.value(QStringLiteral("pointsHigher"), 5).toInt();
    const int minimalDefectsProf = s.value(QStringLiteral("minimalDefectsProf"), 1).toInt();
    const QString g = QStringLiteral("SENSOR%1/").arg(group);
    auto f = [&](const char* key, float def) { return s.value(g + QLatin1String(key), def).toFloat(); };
    const float levelK = f("level_k", -0.4f);
    const float levelB = f("level_b", 187.0f);
    const float lowK = f("lowLevel_k", -0.4f);
    const float lowB = f("lowLevel_b", 67.0f);
    const KVLine level(levelK, levelB), lowLevel(lowK, lowB);
    // Without a usable fit no profile could be judged: the evaluation cannot run.
    if (degree < 1 || degree > 50 || !std::isfinite(maxDeviation))
        return false;

    unsigned char* flags = group <= 10 ? flagsLow : flagsHigh;
    KVProfile p;
    for (int w = 1; w <= count; ++w) {
        int passing = 0;
        for (int n = 1; QFile::exists(perWheelFileName(name.folder, w, n)); ++n) {
            // A file that cannot be read proves nothing about the wheel.
            if (!readWheelFile(perWheelFileName(name.folder, w, n), p))
                continue;
            p.removeHighLevel(level);
            p.removeLowLevel(lowLevel);
            if (KESTA_detectWheelDefect(p, maxDeviation, pointsHigher, degree))
                ++passing;
        }
        if (passing > minimalDefectsProf && flags)
            flags[w - 1] = 0;
    }
    return true;
}

bool KESTA_detectWheelDefect(KVProfile& profile, float maxDeviation, int maxCount, int degree)
{
    // A profile the polynomial cannot pin down says nothing about the wheel, so it
    // must not count as a sound one.
    KVProfile fitted(profile);
    if (!fitted.polynomFit(degree) || !hasDistinctAbscissae(profile, degree + 1))
        return false;
    int deviating = 0;
    for (int i = 0; i < profile.size(); ++i)
        if (std::fabs(profile.points.at(i).y - fitted.points.at(i).y) > maxDeviation)
            ++deviating;
    return deviating <= maxCount;
}

} // namespace KVMath
