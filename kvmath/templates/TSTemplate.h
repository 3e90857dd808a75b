#pragma once

#include "TSConstraint.h"

#include <QList>

namespace KVMath {

// An ordered set of template lines, each with the constraints whose highest line it
// is, in the order they were added. The template owns its constraints; copies clone them.
class KVMATH_EXPORT TSTemplate
{
public:
    explicit TSTemplate(int numOfLines = 0);
    TSTemplate(const TSTemplate& other);
    TSTemplate& operator=(const TSTemplate& other);
    ~TSTemplate();

    int getTemplateLinesNumber() const;
    // Grows with empty lines or drops lines from the end, destroying their
    // constraints; false for n < 0, with nothing changed.
    bool setTemplateLinesNumber(int n);

    // Takes ownership of c (a heap object) and files it under its highest line; false,
    // with c left to the caller, when any of its lines is outside the template or c is
    // null.
    bool addConstraint(TSConstraint* c);
    // Destroys c when the template holds it; false, with nothing destroyed, otherwise.
    bool removeConstraint(TSConstraint* c);
    void removeAllConstraints();
    // Line by line and in order; the template keeps ownership.
    QList<TSConstraint*> getAllConstraints();
    // The list of the line itself, to read or change in place; null outside the
    // template. Valid until the number of lines changes.
    QList<TSConstraint*>* _getConstraintsForLine(int line);

    // The variant form: a map of "numOfLines" and "constraints" (one map per
    // constraint, holding "constraintType" and the class keys). False, with v
    // cleared, for what load would refuse: more than 65536 lines, or a constraint
    // whose own save fails.
    bool save(QVariant& v);
    // Replaces the constraints, cloning registered prototypes (constraintManager). A
    // constraint whose highest line lies beyond the template's lines is dropped; one on
    // a negative line, a "numOfLines" that is no whole number within [0, 65536] or
    // "constraints" that is no list fail the load. A failure leaves the constraints
    // loaded before it.
    bool load(QVariant& v);
    // The stream form: raw int32 line count, then per line a raw int32 count and for
    // each constraint its type string and raw block. False, with nothing written, when
    // the stream fails and for what load would refuse (as the variant form).
    bool save(QDataStream& stream);
    // False for a short or corrupt stream and for a negative count, a line count above
    // 65536 or any count the rest of the stream cannot hold; those are refused before
    // anything is built. Lines are added only as their records arrive, so after a later
    // failure the template holds the lines read so far. A count of 0 leaves no lines.
    bool load(QDataStream& stream);

private:
    QList<QList<TSConstraint*>> lines;
};

} // namespace KVMath
