#pragma once
// Test helpers: matches written as their entries, registered measurement prototypes
// and one configured measurement of each class.

#include "Segments.h"

#include "templates/TSLinesIndecies.h"
#include "templates/TSManagerOfMeasurements.h"
#include "templates/TSMeasurementList.h"
#include "templates/TSUMAngleBetweenLines.h"
#include "templates/TSUMEndPointShiftInDirection.h"
#include "templates/TSUMFarLineInDirection.h"
#include "templates/TSUMInclinationAngle.h"
#include "templates/TSUMLength.h"
#include "templates/TSUMLinePoint.h"
#include "templates/TSUMLinesIntersection.h"
#include "templates/TSUMPointBetween2Points.h"
#include "templates/TSUMRotationAngle.h"

#include <QList>

#include <vector>

inline KVMath::TSLinesIndecies matchOf(std::vector<int> entries)
{
    return KVMath::TSLinesIndecies(entries.data(), int(entries.size()));
}

// One prototype of each class under its type string; the registry owns them.
inline void registerAllMeasurementPrototypes()
{
    using namespace KVMath;
    const QList<TSMeasurement*> all = { new TSUMLength, new TSUMInclinationAngle, new TSUMLinePoint,
                                        new TSUMLinesIntersection, new TSUMPointBetween2Points,
                                        new TSUMAngleBetweenLines, new TSUMRotationAngle,
                                        new TSUMEndPointShiftInDirection, new TSUMFarLineInDirection };
    for (TSMeasurement* m : all) {
        if (!measurementManager.registerMeasurement(m))
            delete m;
    }
}

// Each of the nine classes once, configured away from the defaults, with names.
inline void appendAllNine(KVMath::TSMeasurementList& list)
{
    using namespace KVMath;
    list.measurements.append(new TSUMLength(1, "len"));
    list.measurements.append(new TSUMInclinationAngle(0, "incl"));
    list.measurements.append(new TSUMLinePoint(1, 0.25, "lp"));
    list.measurements.append(new TSUMLinesIntersection(1, 0, "cross"));
    list.measurements.append(new TSUMPointBetween2Points(0, 1, true, false, 0.75, "between"));
    list.measurements.append(new TSUMAngleBetweenLines(0, 1, "ab"));
    list.measurements.append(new TSUMRotationAngle(1, 0, "rot"));
    list.measurements.append(new TSUMEndPointShiftInDirection(0, 1, true, true, 1, true, 0.5, "shift"));
    list.measurements.append(
        new TSUMFarLineInDirection(KVVector2D<double>(0.5, 1.0), "far", "near", "farAngle"));
}

// Two segments and a match that every class of appendAllNine measures.
inline QList<LinePP> allNineSegments()
{
    return { seg(0, 0, 10, 0), seg(12, 1, 14, 7) };
}
