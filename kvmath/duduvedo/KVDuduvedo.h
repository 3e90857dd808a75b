#pragma once

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

namespace KVMath {

// Equivalent conicity of a wheel set on a track.
//
// Input convention: every profile holds x growing outward from its inner end
// (back of the flange for a wheel, gauge side for a rail) and y growing
// downwards, for both sides; the function negates y itself. The four profiles
// are taken by value and the caller's copies are never changed.
//
// Profiles created for displayProfiles, contactsL and contactsR belong to the
// caller, also when the call fails. contactsL/contactsR must have room for
// contactsCapacity entries; both sweeps stop when it is reached.
// contactSlopeL/contactSlopeR are appended to, not emptied.
//
// Returns the point count of duduvedoCurve, or -1 on failure.
KVMATH_EXPORT int EquivalentDuduvedo(KVProfile wheelL, KVProfile wheelR, KVProfile railL, KVProfile railR,
                                     float rollRadiusL, float rollRadiusR, float gauge, float backToBack,
                                     float railInclL, float railInclR, unsigned int amplitudeCount,
                                     KVProfile& duduvedoCurve, KVProfile& radiusDiff,
                                     KVProfile& contactSlopeL, KVProfile& contactSlopeR,
                                     KVProfile* displayProfiles[4],
                                     KVProfile** contactsL, int& contactsLCount,
                                     KVProfile** contactsR, int& contactsRCount,
                                     float edgeGap, int contactsCapacity = 1024);

} // namespace KVMath
