#include "TSTemplate.h"

#include "TSConstraintIO.h"
#include "TSManagerOfConstraints.h"
#include "TSMeasurementIO.h"

#include <map>
#include <memory>
#include <vector>

namespace KVMath {

namespace {

// A saved template holds no more lines than this: a line costs memory whether or not
// the input describes it, and no profile search uses templates anywhere near as long.
// Saving refuses longer templates, so that every saved template loads back.
constexpr int kMaxLoadedLines = 1 << 16;

// Every line of the template, the lowest included, lies within [0, lineCount).
bool withinLines(TSConstraint& c, int lineCount)
{
    return c.getMinimumLineIndex() >= 0 && c.getMaximumLineIndex() < lineCount;
}

// A new constraint of the registered class for the type string; null when none is.
std::unique_ptr<TSConstraint> cloneRegistered(const QString& type)
{
    TSConstraint* prototype = constraintManager.prototypes.value(type, nullptr);
    return std::unique_ptr<TSConstraint>(prototype ? prototype->clone() : nullptr);
}

} // namespace

TSTemplate::TSTemplate(int numOfLines)
{
    setTemplateLinesNumber(numOfLines);
}

TSTemplate::TSTemplate(const TSTemplate& other)
{
    *this = other;
}

TSTemplate& TSTemplate::operator=(const TSTemplate& other)
{
    if (this == &other)
        return *this;
    removeAllConstraints();
    setTemplateLinesNumber(other.lines.size());
    for (int k = 0; k < other.lines.size(); ++k) {
        for (TSConstraint* c : other.lines[k])
            lines[k].append(c->clone());
    }
    return *this;
}

TSTemplate::~TSTemplate()
{
    removeAllConstraints();
}

int TSTemplate::getTemplateLinesNumber() const
{
    return lines.size();
}

bool TSTemplate::setTemplateLinesNumber(int n)
{
    if (n < 0)
        return false;
    // No exact reserve: a load grows the template a line at a time, and reserving each new
    // size exactly would copy the whole list for every line.
    while (lines.size() < n)
        lines.append(QList<TSConstraint*>());
    while (lines.size() > n) {
        qDeleteAll(lines.last());
        lines.removeLast();
    }
    return true;
}

bool TSTemplate::addConstraint(TSConstraint* c)
{
    // A line below 0 would send the search before the start of its choice array.
    if (!c || !withinLines(*c, lines.size()))
        return false;
    lines[c->getMaximumLineIndex()].append(c);
    return true;
}

bool TSTemplate::removeConstraint(TSConstraint* c)
{
    if (!c)
        return false;
    const int line = c->getMaximumLineIndex();
    if (line < 0 || line >= lines.size())
        return false;
    if (!lines[line].removeOne(c))
        return false;
    delete c;
    return true;
}

void TSTemplate::removeAllConstraints()
{
    for (QList<TSConstraint*>& line : lines) {
        qDeleteAll(line);
        line.clear();
    }
}

QList<TSConstraint*> TSTemplate::getAllConstraints()
{
    QList<TSConstraint*> all;
    for (const QList<TSConstraint*>& line : qAsConst(lines))
        all.append(line);
    return all;
}

QList<TSConstraint*>* TSTemplate::_getConstraintsForLine(int line)
{
    if (line < 0 || line >= lines.size())
        return nullptr;
    return &lines[line];
}

bool TSTemplate::save(QVariant& v)
{
    v.clear();
    if (lines.size() > kMaxLoadedLines)
        return false;
    QVariantList constraints;
    for (const QList<TSConstraint*>& line : qAsConst(lines)) {
        for (TSConstraint* c : line) {
            QMap<QString, QVariant> map;
            map.insert(QStringLiteral("constraintType"), c->getType());
            if (!c->save(map))
                return false;
            constraints.append(map);
        }
    }
    QMap<QString, QVariant> top;
    top.insert(QStringLiteral("numOfLines"), lines.size());
    top.insert(QStringLiteral("constraints"), constraints);
    v = top;
    return true;
}

bool TSTemplate::load(QVariant& v)
{
    removeAllConstraints();
    if (v.userType() != QMetaType::QVariantMap)
        return false;
    const QMap<QString, QVariant> top = v.toMap();
    if (!top.contains(QStringLiteral("numOfLines")) || !top.contains(QStringLiteral("constraints")))
        return false;
    // Nothing in the tree backs the lines, so their number is held to what a template
    // can sensibly have before any is made.
    int count = 0;
    if (!detail::indexFromVariant(top.value(QStringLiteral("numOfLines")), count) || count > kMaxLoadedLines)
        return false;
    // Anything but a list would load as a template without its limits.
    const QVariant listForm = top.value(QStringLiteral("constraints"));
    if (listForm.userType() != QMetaType::QVariantList)
        return false;
    setTemplateLinesNumber(count);
    const QVariantList constraints = listForm.toList();
    for (const QVariant& entry : constraints) {
        QMap<QString, QVariant> map = entry.toMap();
        if (!map.contains(QStringLiteral("constraintType")))
            return false;
        std::unique_ptr<TSConstraint> c = cloneRegistered(map.value(QStringLiteral("constraintType")).toString());
        if (!c || !c->load(map) || c->getMinimumLineIndex() < 0)
            return false;
        if (addConstraint(c.get()))
            c.release();
    }
    return true;
}

bool TSTemplate::save(QDataStream& stream)
{
    if (lines.size() > kMaxLoadedLines)
        return false;
    return detail::writeWhole(stream, [this](QDataStream& out) {
        if (!detail::writeRawInt32(out, lines.size()))
            return false;
        for (const QList<TSConstraint*>& line : qAsConst(lines)) {
            if (!detail::writeRawInt32(out, line.size()))
                return false;
            for (TSConstraint* c : line) {
                if (!detail::writeString(out, c->getType()) || !c->save(out))
                    return false;
            }
        }
        return true;
    });
}

bool TSTemplate::load(QDataStream& stream)
{
    removeAllConstraints();
    qint32 count = 0;
    // Each line carries at least its own 4-byte count.
    if (!detail::readRawInt32(stream, count) || count > kMaxLoadedLines || !detail::countFits(stream, count))
        return false;
    if (count == 0) {
        setTemplateLinesNumber(0);
        return true;
    }
    // Lines are added as their records arrive, so a forged count allocates nothing
    // the stream cannot back. A constraint filed under a line still to come waits for
    // it and joins that line ahead of the line's own records, as if the line existed.
    setTemplateLinesNumber(0);
    std::map<qint32, std::vector<std::unique_ptr<TSConstraint>>> waiting;
    for (qint32 line = 0; line < count; ++line) {
        qint32 constraints = 0;
        // Each constraint carries at least the length of its type string.
        if (!detail::readRawInt32(stream, constraints) || !detail::countFits(stream, constraints))
            return false;
        setTemplateLinesNumber(line + 1);
        auto arrived = waiting.find(line);
        if (arrived != waiting.end()) {
            for (std::unique_ptr<TSConstraint>& c : arrived->second)
                lines[line].append(c.release());
            waiting.erase(arrived);
        }
        for (qint32 i = 0; i < constraints; ++i) {
            QString type;
            stream >> type;
            if (stream.status() != QDataStream::Ok)
                return false;
            std::unique_ptr<TSConstraint> c = cloneRegistered(type);
            if (!c || !c->load(stream) || c->getMinimumLineIndex() < 0)
                return false;
            const int highest = c->getMaximumLineIndex();
            if (highest >= count)
                continue; // beyond the template's lines: dropped
            if (highest <= line)
                lines[highest].append(c.release());
            else
                waiting[highest].push_back(std::move(c));
        }
    }
    return true;
}

} // namespace KVMath
