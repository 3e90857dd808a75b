#pragma once
// Test support: profiles sampled along polylines whose corners fall on sample points,
// so that a segment approximation without refit ends its segments at the corners.

#include "core/KVProfile.h"
#include "templates/TSFindTemplateParams.h"

#include <cmath>
#include <utility>
#include <vector>

namespace templfix {

using Corners = std::vector<std::pair<float, float>>;

// Samples each edge in `steps` equal parts of at most `step` in x and in y (exact for
// axis-aligned and 45° edges on a 0.5 grid); each corner appears once.
inline KVMath::KVProfile polylineProfile(const Corners& corners, float step = 0.5f)
{
    KVMath::KVProfile profile;
    if (corners.empty())
        return profile;
    profile.points.append(KVMath::KVPointXY(corners[0].first, corners[0].second));
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const float x0 = corners[i - 1].first, y0 = corners[i - 1].second;
        const float x1 = corners[i].first, y1 = corners[i].second;
        const int steps = int(std::ceil(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)) / step));
        for (int s = 1; s <= steps; ++s)
            profile.points.append(KVMath::KVPointXY(x0 + (x1 - x0) * float(s) / float(steps),
                                                    y0 + (y1 - y0) * float(s) / float(steps)));
    }
    return profile;
}

// Appends the points of `more` to `profile`.
inline void appendProfile(KVMath::KVProfile& profile, const KVMath::KVProfile& more)
{
    for (const KVMath::KVPointXY& p : more.points)
        profile.points.append(p);
}

// The segment search these profiles are made for: no refit, no corner splitting.
inline KVMath::TSFindTemplateParams segmentParams()
{
    KVMath::TSFindTemplateParams p;
    p.contourGap = 2.0;
    p.lineMaxDeviation = 0.1;
    p.refitPasses = 0;
    p.minLineLength = 0;
    p.cornerSplitFactor = 1e300;
    return p;
}

} // namespace templfix
