#pragma once
// Plain numeric text: one line "x<TAB>y<TAB>z" per point, no header. The line
// form is shared by the PCD ascii data section.

#include "Vector3D.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstddef>

namespace PCS {
namespace detail {

class ByteSink;

// The buffer of the export formats: blocks this large go out whole.
constexpr std::size_t exportBlockSize = std::size_t(1) << 20;

// The export formats write only points whose three coordinates are numbers.
inline bool hasAllCoordinates(const Vector3D* p)
{
    return !std::isnan(p->x) && !std::isnan(p->y) && !std::isnan(p->z);
}

int countWithAllCoordinates(const QList<const Vector3D*>& points);

// The line "%.6g\t%.6g\t%.6g\n" of every point that has all coordinates.
void putTextLines(ByteSink& out, const QList<const Vector3D*>& points);

// 1 when written; 0 when the file cannot be created or a write or the close fails.
int writeText(const QString& path, const QList<const Vector3D*>& points);

} // namespace detail
} // namespace PCS
