#pragma once
// Flange and rim values of locomotive and tram wheels seen by two sensors, with the
// measuring levels and positions given by the caller.

#include "core/KVCircle.h"
#include "core/KVMathGlobal.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "KVTramRim.h"
#include "KVWheelProfileValues.h"

#include <QtGlobal>

// Twenty 4-byte entries; the station software fills them by position.
struct _CalcProfileParameters_
{
    qint32 unused0;
    float level1;            // first level below the flange tip
    float rollingX;          // x of the flange-height measurement
    float level2;            // above the rolling depth, or the level itself (level2IsDepth)
    float level3;            // above the rolling depth
    qint32 unused5;
    qint32 level2IsDepth;    // 1: level2 is the level itself
    qint32 flankMode;        // field 8: 0 between levels 1 and 2, 1 between 1 and 3, else unwritten
    qint32 faceMode;         // field 2: 1 flange thickness, 0 face x, else unwritten
    qint32 flankAsAngle;     // 1: field 8 is an angle, else a distance
    float firstCloudMaxX;    // first-cloud points are used only below this x
    float keepBelowY;        // cleaned points lie above this depth (y smaller)
    float keepAboveX;        // cleaned points lie right of this x
    float keepInsideRight;   // cleaned points lie this far left of the largest x
    float firstCloudMaxDepth;  // tram: deeper first-cloud points are dropped
    float secondCloudMaxDepth; // tram: deeper second-cloud points are dropped
    qint32 medianWindow;
    qint32 unused17;
    qint32 unused18;
    qint32 unused19;
};
static_assert(sizeof(_CalcProfileParameters_) == 80, "callers fill the record as twenty 4-byte entries");

namespace KVMath {

// Fields 1-4 and 7-11 start as NaN. True when every measurement succeeded; fields
// written before a failing step keep their values. Each output may be null.
KVMATH_EXPORT bool KESTA_calcWheelParameters_Loko(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                                                  KVCircle circle, _WheelProfileValues* values,
                                                  _CalcProfileParameters_ params, KVProfile* cleaned,
                                                  KVProfile* markers, KVProfile* combined);

// Fields 1-4 and 7-12 start as NaN; the combined profile is measured by
// KESTA_calcWheelParams_FromProf_Tram. Each output may be null.
KVMATH_EXPORT bool KESTA_calcWheelParameters_Tram(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                                                  KVCircle circle, _WheelProfileValues* values,
                                                  _CalcProfileParameters_ params, _CalcRimParameters_ rim,
                                                  KVProfile* cleaned, KVProfile* markers, KVProfile* combined);

// Rim search, then flange thickness at level1 (field 2) and flange height (field 1);
// true when both were measured. The record is not reset first. Each output may be null.
KVMATH_EXPORT bool KESTA_calcWheelParams_FromProf_Tram(KVProfile profile, _WheelProfileValues* values,
                                                       _CalcProfileParameters_ params, _CalcRimParameters_ rim,
                                                       KVProfile* cleaned, KVProfile* markers, KVProfile* innerPart,
                                                       KVProfile* outerPart);

} // namespace KVMath
