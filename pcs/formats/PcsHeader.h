#pragma once
// The XML header of the own point-cloud format:
//   <?xml version="1.0" encoding="utf-8"?><pcd><param name="N" type="T">V</param>...</pcd>
// in Latin-1, without line breaks. Types: "bool" ("true"/"false"), "int"
// (decimal), "float" (a double, fixed-point with 6 decimals), "string".

#include "PCSGlobal.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace PCS {
namespace detail {

// One <param> per parameter in ascending name order. Values of other types
// (float, 64-bit integers, lists, ...) are left out, and so is a parameter whose
// name or value holds a character that XML cannot carry (control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired
// surrogates). Characters outside Latin-1 and those XML would alter (& < > "
// and tab, line feed, carriage return) are written as character references.
PCS_AUTOTEST_EXPORT QByteArray buildHeader(const QMap<QString, QVariant>& params);

// The parameters of a header text, one byte per Latin-1 character. Text that
// does not parse gives no parameters. Children of the document element are taken
// when they are <param> elements whose first child is text, with a non-empty
// "name" and a known "type"; a later parameter replaces an earlier one of the
// same name. Value text of only white space is dropped by the XML parser, so
// such a string does not read back, just as an empty one does not.
PCS_AUTOTEST_EXPORT QMap<QString, QVariant> parseHeader(const QString& text);

} // namespace detail
} // namespace PCS
