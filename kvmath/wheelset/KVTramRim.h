#pragma once
// The rim faces of a tram wheel on its combined wheel profile: the inner face with its
// step, the outer face with its lip.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "templates/TSFindTemplateParams.h"
#include "templates/TSTemplate.h"
#include "KVWheelProfileValues.h"

#include <QtGlobal>

// Search parameters of the tram rim searches. The templates and the last field travel
// with the record for the station software; the library reads only `params`.
struct _CalcRimParameters_
{
    KVMath::TSFindTemplateParams params;
    KVMath::TSTemplate innerFace;
    KVMath::TSTemplate innerStep;
    KVMath::TSTemplate outerFace;
    qint64 reserved = 0;
};

namespace KVMath {

// Levels the profile so that the flange tip lies at depth 0 and moves the inner face
// to x = 0 (in place), then writes field 3 (depth of the rim step), field 7 (distance
// of the outer face's foot from the inner face, NaN without an inner face) and field
// 12 (outer lip size, 0 without a lip). Faces, markers and both parts are given in
// the moved frame. Markers and both parts may be null.
KVMATH_AUTOTEST_EXPORT void calcRimParams_Tram(KVProfile& profile, _WheelProfileValues* values,
                                               _CalcRimParameters_ rim, KVProfile* markers, KVProfile* innerPart,
                                               KVProfile* outerPart);

} // namespace KVMath
