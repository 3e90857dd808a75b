#pragma once
// Test helpers: segments, registered prototypes and field-by-field comparison of
// template constraints.

#include "Segments.h"

#include "templates/TSCEndPointDistance.h"
#include "templates/TSCEndPointDistanceWithCheck.h"
#include "templates/TSCEndPointShiftInDirection.h"
#include "templates/TSCInclinationAngle.h"
#include "templates/TSCLength.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSManagerOfConstraints.h"
#include "templates/TSTemplate.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QtEndian>

#include <vector>

// One prototype of each class under its type string; the registry owns them.
inline void registerAllPrototypes()
{
    using namespace KVMath;
    auto put = [](TSConstraint* c) {
        const QString type = c->getType();
        if (constraintManager.prototypes.contains(type))
            delete c;
        else
            constraintManager.prototypes.insert(type, c);
    };
    put(new TSCLength);
    put(new TSCInclinationAngle);
    put(new TSCEndPointDistance);
    put(new TSCEndPointDistanceWithCheck);
    put(new TSCEndPointShiftInDirection);
    put(new TSCRotationAngle);
}

// Every field of a constraint as doubles, with its type, for comparisons.
struct ConstraintFields
{
    QString type;
    std::vector<double> values;
    bool operator==(const ConstraintFields& o) const { return type == o.type && values == o.values; }
};

inline ConstraintFields fieldsOf(KVMath::TSConstraint* c)
{
    using namespace KVMath;
    ConstraintFields f{ c->getType(), {} };
    int a = 0, b = 0;
    double lo = 0, hi = 0;
    if (auto* x = dynamic_cast<TSCLength*>(c)) {
        x->getContraint(a, lo, hi);
        f.values = { double(a), lo, hi };
    } else if (auto* x = dynamic_cast<TSCInclinationAngle*>(c)) {
        x->getContraint(a, lo, hi);
        f.values = { double(a), lo, hi };
    } else if (auto* x = dynamic_cast<TSCEndPointDistance*>(c)) { // with check included
        x->getContraint(a, b, lo, hi);
        f.values = { double(a), double(b), lo, hi };
    } else if (auto* x = dynamic_cast<TSCEndPointShiftInDirection*>(c)) {
        double angle = 0;
        bool fromRef = false;
        x->getContraint(a, b, lo, hi, angle, fromRef);
        f.values = { double(a), double(b), lo, hi, angle, fromRef ? 1.0 : 0.0 };
    } else if (auto* x = dynamic_cast<TSCRotationAngle*>(c)) {
        TSCRotationAngle::Direction dir = TSCRotationAngle::Any;
        x->getContraint(a, b, lo, hi, dir);
        f.values = { double(a), double(b), lo, hi, double(dir) };
    }
    return f;
}

// The template as its line count and, per line, the fields of its constraints.
inline std::vector<std::vector<ConstraintFields>> contentOf(KVMath::TSTemplate& t)
{
    std::vector<std::vector<ConstraintFields>> lines;
    for (int k = 0; k < t.getTemplateLinesNumber(); ++k) {
        lines.emplace_back();
        for (KVMath::TSConstraint* c : *t._getConstraintsForLine(k))
            lines.back().push_back(fieldsOf(c));
    }
    return lines;
}

inline std::ostream& operator<<(std::ostream& os, const ConstraintFields& f)
{
    os << f.type.toStdString() << "(";
    for (double v : f.values)
        os << v << " ";
    return os << ")";
}

// A raw little-endian int32, as the stream forms write their counts and indices.
inline QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

// A string as QDataStream writes it.
inline QByteArray stringForm(const QString& s)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out << s;
    return b;
}
