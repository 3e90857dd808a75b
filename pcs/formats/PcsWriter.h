#pragma once
// Writing the own point-cloud format (layout in PcsRecords.h).

#include "PCSGlobal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <streambuf>

class Profile3D;
class QIODevice;
class Vector3D;

namespace PCS {
namespace detail {

// Whether every profile fits the 16-bit point count of its record.
bool profilesFitRecords(const QList<const Profile3D*>& profiles);

// Writes header and body to a new file at path, plain or gzip-compressed: one
// record of all points when there are no profiles, else one record per profile
// (whose point counts the caller has checked). Result: the number of records,
// or -1 when the output cannot be opened, written or closed.
int writePcsFile(const QString& path, bool compressed, const QByteArray& header,
                 const QList<const Profile3D*>& profiles, const QList<const Vector3D*>& points);

// The streamed writer's pieces, each written and flushed to an open output;
// false when the output reports a failure. The profile's point count must fit.
bool writeBytes(QIODevice* device, std::streambuf* stream, const QByteArray& bytes);
bool writeProfileRecord(QIODevice* device, std::streambuf* stream, const Profile3D& profile);

} // namespace detail
} // namespace PCS
