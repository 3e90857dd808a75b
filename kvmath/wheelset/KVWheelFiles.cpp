/*
 * Builds and parses the names that link a recording to its output folder and per-wheel files,
 * finds the settings group of a sensor serial, and converts float settings to int.
 * perWheelFileName and parsePerWheelFileName share the same two-digit form, so names with numbers
 * from 1 up round-trip.
 */
#include "KVWheelFiles.h"

#include <QSettings>

#include <climits>
#include <cmath>

namespace KVMath {

namespace {

QString twoDigits(int n)
{
    return QString::asprintf("%02d", n);
}

bool parseNumber(const QString& text, int& n)
{
    bool ok = false;
    n = text.toInt(&ok, 10);
    // The text must equal what twoDigits prints. "03" and "100" pass, while "3", "003", "+3", zero
    // and negatives fail.
    return ok && n >= 1 && twoDigits(n) == text;
}

} // namespace

RecordingName parseRecordingName(const QString& name)
{
    RecordingName r;
    r.stem = name;
    // remove drops every ".bin" in the name, not only a trailing one. For example, "ab_12.bin"
    // gives stem "ab_12" and serial 12.
    r.stem.remove(QStringLiteral(".bin"), Qt::CaseSensitive);
    const int underscore = r.stem.indexOf(QLatin1Char('_'));
    const QString number = underscore < 0 ? r.stem : r.stem.mid(underscore + 1);
    bool ok = false;
    r.serial = number.toInt(&ok, 10);
    if (!ok)
        r.serial = 0;
    r.folder = QStringLiteral("./") + r.stem;
    return r;
}

QString perWheelFileName(const QString& folder, int wheel, int profile)
{
    return folder + QLatin1Char('/') + twoDigits(wheel) + QLatin1Char('_') + twoDigits(profile)
           + QStringLiteral(".bin");
}

bool parsePerWheelFileName(const QString& fileName, int& wheel, int& profile)
{
    if (!fileName.endsWith(QStringLiteral(".bin")))
        return false;
    const QString body = fileName.left(fileName.size() - 4);
    const int underscore = body.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    int w = 0, p = 0;
    if (!parseNumber(body.left(underscore), w) || !parseNumber(body.mid(underscore + 1), p))
        return false;
    wheel = w;
    profile = p;
    return true;
}

int findSensorGroup(QSettings& settings, int serial)
{
    // Groups are read in order, and the search stops at the first group without a serial.
    for (int i = 1; i <= 49; ++i) {
        const int sn = settings.value(QStringLiteral("SENSOR%1/SN").arg(i), 0).toInt();
        if (sn == 0)
            return 0;
        if (sn == serial)
            return i;
    }
    return 0;
}

int saturatedInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483648.0f is exactly 2^31; every float between the two bounds fits in int, and the cast
    // truncates, so 2.9f gives 2.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

} // namespace KVMath
