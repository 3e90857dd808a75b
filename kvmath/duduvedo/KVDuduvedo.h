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
// The wheels are placed at -backToBack/2 and +backToBack/2, the rails at
// -gauge/2 and +gauge/2, the left rail turned by -railInclL degrees and the right
// one by +railInclR. The wheel set is swept sideways in 0.1 mm steps each way until
// |radiusDiff| reaches 15 mm or the wheel runs out of points.
//
// Profiles created for displayProfiles, contactsL and contactsR belong to the
// caller, also when the call fails. contactsL/contactsR must have room for
// contactsCapacity entries; a sweep that would need more stops there, and the
// call fails.
// contactSlopeL/contactSlopeR are appended to, not emptied.
//
// A measured wheel or rail profile spans a few hundred mm at most. A profile
// whose x or y values span more than 1000 mm (a stray point, an infinite
// coordinate) is refused before it is resampled; NaN coordinates do not count.
//
// Returns the point count of duduvedoCurve, or -1 on failure: an input profile
// empty, spanning more than 1000 mm or left empty by the resampling (nothing
// written), wheels whose inner ends never reach a common height, no usable start
// position of a rail under its wheel (a right rail with as many points as its
// wheel has none), contact arrays full before both sweeps end, fewer than two
// sweep steps, or a failure of the conicity stage below.
KVMATH_EXPORT int EquivalentDuduvedo(KVProfile wheelL, KVProfile wheelR, KVProfile railL, KVProfile railR,
                                     float rollRadiusL, float rollRadiusR, float gauge, float backToBack,
                                     float railInclL, float railInclR, unsigned int amplitudeCount,
                                     KVProfile& duduvedoCurve, KVProfile& radiusDiff,
                                     KVProfile& contactSlopeL, KVProfile& contactSlopeR,
                                     KVProfile* displayProfiles[4],
                                     KVProfile** contactsL, int& contactsLCount,
                                     KVProfile** contactsR, int& contactsRCount,
                                     float edgeGap, int contactsCapacity = 1024);

// The conicity stage on its own: equivalent conicity per amplitude from a
// rolling-radius difference (x lateral displacement in mm, ascending on a 0.1 mm
// grid; y right minus left radius in mm). amplitudeCount is the wanted number of
// samples (0: every 0.01 mm from 1 mm on); edgeGap is kept off each turning point.
// duduvedoCurve is replaced by (amplitude mm, conicity). Returns its point count,
// or -1 (duduvedoCurve untouched) when no centre crossing is found, the centre is
// an end of radiusDiff, a side has no rise in energy, fewer than two amplitude
// samples come out, or an integrand has fewer than three points.
KVMATH_EXPORT int duduvedoFromRadiusDiff(const KVProfile& radiusDiff, unsigned int amplitudeCount, float edgeGap,
                                         KVProfile& duduvedoCurve);

} // namespace KVMath
