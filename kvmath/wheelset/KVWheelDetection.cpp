/*
 * Splits a recording of profiles into wheels and provides the in-place point filters and the wheel
 * tests that the split uses. Each record is read, cut to the band between the two level lines
 * (except in the test variant), thinned by the window noise filter and tested. A run of
 * consecutive positive records forms wheel W, whose profiles are written one file each as they
 * arrive. A run shorter than minProfsInWheel is deleted when it ends and its number is reused.
 * After the last record, per-wheel files that this run did not keep are deleted from the folder.
 */
#include "KVWheelDetection.h"

#include "KVWheelFiles.h"

#include "core/KVLinePrimitives.h"
#include "core/KVProfileZ.h"
#include "core/KVVersion.h"
#include "templates/KVPolyline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <vector>

namespace KVMath {

namespace {

// Per-sensor split parameters; all but minProfsInWheel come from the sensor's SENSOR%1/ group.
struct SplitSettings
{
    int minProfsInWheel;
    int wndSize;
    int higherPoinInWnd;
    float maxdY;
    KVLine level;
    KVLine lowLevel;
    int minPointsIn;
    float maxCorr;
    int parts;
    float maxDist;
};

SplitSettings readSplitSettings(QSettings& s, int group)
{
    const QString g = QStringLiteral("SENSOR%1/").arg(group);
    auto f = [&](const char* key, float def) { return s.value(g + QLatin1String(key), def).toFloat(); };
    auto i = [&](const char* key, int def) { return s.value(g + QLatin1String(key), def).toInt(); };
    SplitSettings p;
    // This key is read without the group prefix, so one value serves every sensor.
    p.minProfsInWheel = s.value(QStringLiteral("minProfsInWheel"), 5).toInt();
    p.wndSize = i("wndSize", 3);
    p.higherPoinInWnd = i("higherPoinInWnd", 1);
    p.maxdY = f("maxdY", 1.5f);
    const float levelK = f("level_k", -0.4f);
    const float levelB = f("level_b", 187.0f);
    p.level = KVLine(levelK, levelB);
    const float lowK = f("lowlevel_k", 0.0f);
    const float lowB = f("lowlevel_b", 0.0f);
    p.lowLevel = KVLine(lowK, lowB);
    // The default 1.5 rounds to 2.
    p.minPointsIn = i("minPointsIn", 2);
    p.maxCorr = f("maxCorr", 1.0f);
    // The setting is stored as a float and converted with saturation, so NaN or out-of-range
    // values still give a defined int.
    p.parts = saturatedInt(f("parts", 0.0f));
    p.maxDist = f("maxDist", 10.0f);
    return p;
}

// A stable in-place compaction: kept points move forward in order over dropped ones, and the tail
// is erased once.
template<typename Keep>
void keepInPlace(QList<KVPointXY>& points, Keep keep)
{
    const int n = points.size();
    int w = 0;
    for (int i = 0; i < n; ++i) {
        if (keep(points.at(i))) {
            if (w != i)
                points[w] = points.at(i);
            ++w;
        }
    }
    points.erase(points.begin() + w, points.end());
}

int countBelow(const KVProfile& profile, const KVLine& level)
{
    int n = 0;
    for (const KVPointXY& p : profile.points)
        if (level.k * p.x + level.b > p.y)
            ++n;
    return n;
}

int countBetween(const KVProfile& profile, const KVLine& level, const KVLine& lowLevel)
{
    int n = 0;
    for (const KVPointXY& p : profile.points)
        if (level.k * p.x + level.b > p.y && lowLevel.k * p.x + lowLevel.b < p.y)
            ++n;
    return n;
}

// The next record of either kind into profile; false at the end of the recording.
bool readNextProfile(QFile& file, KVProfile& profile)
{
    // A plain record is tried first; a record with z is read only when that fails, and its points
    // are taken over by swapping.
    if (profile.readFromFile(file) >= 0)
        return true;
    // Cleared so that when both reads fail, the profile holds no points from the failed first
    // read.
    profile.points.clear();
    KVProfileZ withZ;
    if (withZ.readFromFile(file, false) >= 0) {
        profile.points.swap(withZ.points);
        return true;
    }
    return false;
}

// Deletes the per-wheel files of the folder that are not among those the run kept:
// wheel w (from 1) with profilesPerWheel[w - 1] profiles.
bool removeStaleWheelFiles(const QString& folder, const std::vector<int>& profilesPerWheel)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    bool ok = true;
    for (const QString& name : names) {
        int w = 0, p = 0;
        if (!parsePerWheelFileName(name, w, p))
            continue;
        // Parsed wheel numbers start at 1, so w - 1 is a valid index. For example, with counts {7,
        // 12}, 02_12.bin stays while 02_13.bin and 03_01.bin are deleted.
        if (std::size_t(w) <= profilesPerWheel.size() && p <= profilesPerWheel[std::size_t(w) - 1])
            continue;
        // A failed delete is traced and remembered, but the remaining files are still tried.
        if (!QFile::remove(folder + QLatin1Char('/') + name)) {
            writeTrace(1, QStringLiteral("Wheel split: cannot delete the stale file %1/%2").arg(folder, name));
            ok = false;
        }
    }
    return ok;
}

bool splitRecording(const QString& recording, QSettings* settings, int testMode, int* wheelCount,
                    bool testVariant, QSettings* starts)
{
    if (!settings)
        return false;
    const RecordingName name = parseRecordingName(recording);
    const int group = findSensorGroup(*settings, name.serial);
    // Without a matching sensor group there are no settings, and nothing is created or read.
    if (group == 0)
        return false;
    const SplitSettings s = readSplitSettings(*settings, group);

    if (!QFileInfo(name.folder).isDir() && !QDir().mkdir(name.folder)) {
        writeTrace(1, QStringLiteral("Wheel split: cannot make the folder ") + name.folder);
        return false;
    }
    QFile file(recording);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    KVProfile profile;
    KVProfile log;
    std::vector<int> profilesPerWheel;
    // W counts kept wheels, P the profiles of the open wheel and R every record read, from 1. open
    // stays true while consecutive records pass the test.
    int W = 0, P = 0, R = 0;
    bool open = false;
    while (readNextProfile(file, profile)) {
        ++R;
        if (!testVariant) {
            keepBelowLine(profile, s.level);
            keepAboveLine(profile, s.lowLevel);
        }
        removeNoiseInPlace(profile, s.wndSize, s.higherPoinInWnd, s.maxdY);
        bool wheel = false;
        // Mode 3 first strips straight parts and counts points between both lines; other modes
        // count below the upper line only. Both need strictly more than minPointsIn points.
        if (testMode == 3) {
            profile.removeLineParts(s.parts, s.maxCorr, s.maxDist, 5);
            wheel = countBetween(profile, s.level, s.lowLevel) > s.minPointsIn;
        } else {
            wheel = countBelow(profile, s.level) > s.minPointsIn;
        }

        if (wheel) {
            if (!open) {
                ++W;
                P = 1;
                open = true;
                // One entry per opened wheel. Its back() follows the profile count as files are
                // written, and the stale-file pass compares against these counts.
                profilesPerWheel.push_back(0);
                if (testVariant) {
                    if (starts)
                        starts->setValue(QStringLiteral("Wheel_%1/firstProfInWheel").arg(W), R);
                    log.points.append(KVPointXY(float(W), float(R)));
                }
            } else {
                ++P;
            }
            if (!profile.writeToFile(perWheelFileName(name.folder, W, P))) {
                writeTrace(1, QStringLiteral("Wheel split: cannot write ") + perWheelFileName(name.folder, W, P));
                return false;
            }
            profilesPerWheel.back() = P;
        } else if (open) {
            open = false;
            // A short run loses its files and its number. With minProfsInWheel 5, a 3-profile run
            // as wheel 1 deletes 01_01 to 01_03, and the next wheel is wheel 1 again. A run still
            // open at the end of the recording is kept whatever its length.
            if (P < s.minProfsInWheel) {
                for (int p = 1; p <= P; ++p) {
                    if (!QFile::remove(perWheelFileName(name.folder, W, p))) {
                        writeTrace(1, QStringLiteral("Wheel split: cannot delete ")
                                          + perWheelFileName(name.folder, W, p));
                        return false;
                    }
                }
                profilesPerWheel.pop_back();
                --W;
            }
        }
    }
    // Stopping before the end means a record could not be read; this is only traced, and the split
    // still returns true.
    if (!file.atEnd())
        writeTrace(1, QStringLiteral("Wheel split: %1 ends at an unreadable record at byte %2 of %3")
                          .arg(recording)
                          .arg(file.pos())
                          .arg(file.size()));
    file.close();

    // Runs after the file is closed and uses the final counts, so files of short runs and files
    // left by longer earlier runs both go.
    if (!removeStaleWheelFiles(name.folder, profilesPerWheel))
        return false;
    if (wheelCount)
        *wheelCount = W;
    if (testVariant && !log.writeToCSVFile(QStringLiteral("test.csv")))
        writeTrace(1, QStringLiteral("Wheel split: cannot write test.csv"));
    return true;
}

} // namespace

void keepBelowLine(KVProfile& profile, const KVLine& line)
{
    // The comparison is strict, so points lying exactly on the line are dropped; the same holds in
    // keepAboveLine.
    keepInPlace(profile.points, [&line](const KVPointXY& p) { return line.k * p.x + line.b > p.y; });
}

void keepAboveLine(KVProfile& profile, const KVLine& line)
{
    keepInPlace(profile.points, [&line](const KVPointXY& p) { return p.y > line.k * p.x + line.b; });
}

void removeNoiseInPlace(KVProfile& profile, int window, int maxJumps, float maxJump)
{
    if (window < 1)
        return;
    QList<KVPointXY>& pts = profile.points;
    const int n = pts.size();
    int w = 0;
    // Kept windows move forward; a window is read before anything is written over it.
    for (int i = 0; i < n; i += window) {
        // A window is processed only while more than window points remain from i, so the last
        // window is always dropped. For n = 10 and window 3, windows at 0, 3 and 6 are tested and
        // point 9 goes; for n = 9, points 6 to 8 go.
        if (window >= n - i)
            break;
        int jumps = 0;
        // A jump is a y step larger than maxJump between neighbours inside the window, window - 1
        // pairs in all. The window keeps its points when it has at most maxJumps jumps.
        for (int k = i; k + 1 < i + window; ++k)
            if (std::fabs(pts.at(k).y - pts.at(k + 1).y) > maxJump)
                ++jumps;
        if (jumps <= maxJumps) {
            for (int k = i; k < i + window; ++k) {
                if (w != k)
                    pts[w] = pts.at(k);
                ++w;
            }
        }
    }
    pts.erase(pts.begin() + w, pts.end());
}

bool KESTA_detectWheels(QString recording, QSettings* settings, int testMode, int* wheelCount)
{
    return splitRecording(recording, settings, testMode, wheelCount, false, nullptr);
}

bool KESTA_detectWheels_Test(QString recording, QSettings* settings, int testMode, int* wheelCount,
                             QSettings* starts)
{
    return splitRecording(recording, settings, testMode, wheelCount, true, starts);
}

bool KESTA_isWheel(KVProfile profile, KVLine level, int minPoints)
{
    return countBelow(profile, level) > minPoints;
}

bool KESTA_isWheel(KVProfile profile, KVLine level, KVLine lowLevel, int minPoints)
{
    return countBetween(profile, level, lowLevel) > minPoints;
}

bool KESTA_isWheel(KVProfile profile, float gap, float maxDeviation, int refitPasses, float slope,
                   float slopeTolerance, float length, float lengthTolerance)
{
    const int n = profile.size();
    // Profiles with fewer than 10 points count as wheels without any fitting.
    if (n < 10)
        return true;
    std::vector<KVVector2D<double>> pts;
    pts.reserve(std::size_t(n));
    for (const KVPointXY& p : profile.points)
        pts.emplace_back(p.x, p.y);
    KVVector2D<double>** contours = nullptr;
    int contourCount = 0;
    int* sizes = nullptr;
    // The arrays filled by profile2contours and contour2lines are freed here with delete[] once
    // each contour is done.
    profile2contours(pts.data(), n, gap, contours, contourCount, sizes);

    bool found = false;
    for (int c = 0; c < contourCount && !found; ++c) {
        int* breaks = nullptr;
        int vertices = 0;
        KVVector2D<double>* corners = nullptr;
        // 1e300: no corner is ever split.
        contour2lines(contours[c], sizes[c], maxDeviation, refitPasses, 1e300, breaks, vertices, corners);
        // Consecutive corners form the polyline's segments. A segment matches when its length and
        // its slope k each lie strictly within tolerance of the given value, and the search stops
        // at the first match.
        for (int i = 0; corners && i + 1 < vertices && !found; ++i) {
            KVPointXY a(float(corners[i].x), float(corners[i].y));
            KVPointXY b(float(corners[i + 1].x), float(corners[i + 1].y));
            const float d = a.calcDistance(b);
            if (std::fabs(d - length) < lengthTolerance) {
                const KVLine line(a, b);
                if (std::fabs(line.k - slope) < slopeTolerance)
                    found = true;
            }
        }
        delete[] breaks;
        delete[] corners;
    }
    for (int c = 0; c < contourCount; ++c)
        delete[] contours[c];
    delete[] contours;
    delete[] sizes;
    return found;
}

} // namespace KVMath
