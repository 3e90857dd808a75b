/*
 * Checks how TSTemplate and its six constraint classes persist in two forms: a QVariant tree and a
 * QDataStream record. In the tree, a template is a map of numOfLines and a constraints list of
 * maps, each with its constraintType, line indices and values, unset bounds written as the text
 * undefined. In the stream, the line count is followed, for each line, by its constraint count and
 * then each constraint's type string and raw little-endian block. Loads resolve type names among
 * the prototypes the fixture registers. The tests pin round trips, the exact layout, refusals of
 * impossible counts, lines and senses, truncations and corruptions, and that saves refuse what
 * loads refuse.
 */
#include "templates/TSManagerOfConstraints.h"
#include "templates/TSTemplate.h"

#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QJsonDocument>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>

using namespace KVMath;

namespace {

// The value constraints hold when a value is unset. The tree writes unset bounds as undefined and
// the stream writes them as this raw double, while an unset direction angle stays a plain double
// in the tree.
constexpr double kUnset = -1e100;

// The manager can be neither copied nor assigned; making either possible breaks the build here.
static_assert(!std::is_copy_constructible<TSManagerOfConstraints>::value, "prototypes have one owner");
static_assert(!std::is_copy_assignable<TSManagerOfConstraints>::value, "prototypes have one owner");

class TemplatePersistence : public ::testing::Test
{
protected:
    // Every test starts with all prototypes registered, so the type names saved in either form can
    // be resolved on load.
    void SetUp() override { registerAllPrototypes(); }
};

// A template holding all six classes, with set and unset values.
TSTemplate allClasses()
{
    // Seven constraints on four lines; getAllConstraints yields them in this order, which the
    // block sizes in RawBlocksOfEachClass follow.
    TSTemplate t(4);
    t.addConstraint(new TSCLength(0, 1.5, kUnset));
    t.addConstraint(new TSCInclinationAngle(1, -0.5, 0.25));
    t.addConstraint(new TSCEndPointDistance(0, 1, kUnset, 4));
    t.addConstraint(new TSCEndPointDistanceWithCheck(2, 1, 0.5, 3));
    t.addConstraint(new TSCEndPointShiftInDirection(1, 3, -2, 2, 0.75, false));
    t.addConstraint(new TSCEndPointShiftInDirection(3, 2, kUnset, kUnset, kUnset, true) /* angle unset */);
    t.addConstraint(new TSCRotationAngle(3, 0, 0.1, kUnset, TSCRotationAngle::Negative));
    return t;
}

// EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
// returning void.
QByteArray streamOf(TSTemplate& t)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    EXPECT_TRUE(t.save(out));
    return bytes;
}

bool loadFrom(TSTemplate& t, const QByteArray& bytes)
{
    QDataStream in(bytes);
    return t.load(in);
}

// The IEEE bits of v as eight little-endian bytes, the way the stream form stores every double
// whatever the stream's byte order; memcpy takes the bits without reinterpreting the double.
QByteArray le64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, reinterpret_cast<uchar*>(b.data()));
    return b;
}

TEST_F(TemplatePersistence, VariantFormRoundTripsAllClasses)
{
    TSTemplate t = allClasses();
    QVariant v;
    ASSERT_TRUE(t.save(v));
    // The target starts with another line count and another constraint, so the load must replace
    // both.
    TSTemplate back(1);
    back.addConstraint(new TSCLength(0, 1, 2));
    ASSERT_TRUE(back.load(v));
    EXPECT_EQ(contentOf(back), contentOf(t));

    // The tree itself holds the line count and seven constraint maps, with set bounds as doubles
    // and unset ones as the text undefined.
    const QVariantMap top = v.toMap();
    EXPECT_EQ(top.value("numOfLines").toInt(), 4);
    const QVariantList list = top.value("constraints").toList();
    ASSERT_EQ(list.size(), 7);
    const QVariantMap length = list[0].toMap();
    EXPECT_EQ(length.value("constraintType").toString(), QString("Length"));
    EXPECT_EQ(length.value("lowerBound").userType(), int(QMetaType::Double));
    EXPECT_EQ(length.value("upperBound"), QVariant(QString("undefined")));
    for (const QVariant& entry : list) {
        const QVariantMap m = entry.toMap();
        // For the fully unset shift constraint the bounds are text, but the direction angle is
        // still the double kUnset and the reference flag a bool.
        if (m.value("constraintType") == "Endpoint shift in direction" && m.value("lowerBound").type() == QVariant::String) {
            EXPECT_EQ(m.value("directionAngle").userType(), int(QMetaType::Double));
            EXPECT_EQ(m.value("directionAngle").toDouble(), kUnset);
            EXPECT_EQ(m.value("isFromLineReference").userType(), int(QMetaType::Bool));
        }
    }
}

TEST_F(TemplatePersistence, UnlimitedLengthReadsBackUnset)
{
    TSTemplate t(1);
    t.addConstraint(new TSCLength);
    QVariant v;
    ASSERT_TRUE(t.save(v));
    const QVariantMap m = v.toMap().value("constraints").toList().value(0).toMap();
    EXPECT_EQ(m.value("lowerBound").toString(), QString("undefined"));
    EXPECT_EQ(m.value("upperBound").toString(), QString("undefined"));
    // A default template takes the count 1 from the tree.
    TSTemplate back;
    ASSERT_TRUE(back.load(v));
    ASSERT_EQ(back.getTemplateLinesNumber(), 1);
    ASSERT_EQ(back._getConstraintsForLine(0)->size(), 1);
    EXPECT_EQ(fieldsOf(back._getConstraintsForLine(0)->first()).values, std::vector<double>({ 0, kUnset, kUnset }));
}

TEST_F(TemplatePersistence, LinesAreSavedFromLineZero)
{
    TSTemplate t(3);
    t.addConstraint(new TSCLength(2, 1, 2));
    t.addConstraint(new TSCInclinationAngle(0, 0, 1));
    QVariant v;
    ASSERT_TRUE(t.save(v));
    const QVariantList list = v.toMap().value("constraints").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("constraintType").toString(), QString("Inclination angle"));
    EXPECT_EQ(list[1].toMap().value("constraintType").toString(), QString("Length"));
}

TEST_F(TemplatePersistence, VariantLoadFailuresAndDrops)
{
    TSTemplate t = allClasses();
    QVariant v;
    ASSERT_TRUE(t.save(v));

    // A constraint beyond the saved number of lines is dropped without failing.
    QVariantMap fewer = v.toMap();
    fewer["numOfLines"] = 2;
    TSTemplate dropped;
    QVariant fewerV(fewer);
    ASSERT_TRUE(dropped.load(fewerV));
    EXPECT_EQ(dropped.getTemplateLinesNumber(), 2);
    EXPECT_EQ(dropped.getAllConstraints().size(), 3);

    // An unregistered type stops the load; what came before it stays.
    QVariantMap unknown = v.toMap();
    QVariantList list = unknown["constraints"].toList();
    QVariantMap odd = list[2].toMap();
    odd["constraintType"] = QString("No such constraint");
    list[2] = odd;
    unknown["constraints"] = list;
    TSTemplate partial;
    QVariant unknownV(unknown);
    EXPECT_FALSE(partial.load(unknownV));
    // The length and inclination read before the unknown entry stay loaded.
    EXPECT_EQ(partial.getAllConstraints().size(), 2);

    // Not a map: false, the constraints already removed.
    TSTemplate cleared = allClasses();
    QVariant notMap(QString("template"));
    EXPECT_FALSE(cleared.load(notMap));
    // The line count is kept although the constraints are gone.
    EXPECT_EQ(cleared.getTemplateLinesNumber(), 4);
    EXPECT_TRUE(cleared.getAllConstraints().isEmpty());

    // A missing line count fails.
    QVariantMap noCount = v.toMap();
    noCount.remove("numOfLines");
    QVariant noCountV(noCount);
    EXPECT_FALSE(cleared.load(noCountV));

    // A constraint map without its type name fails.
    QVariantMap noType = v.toMap();
    QVariantList typeless = noType["constraints"].toList();
    QVariantMap first = typeless[0].toMap();
    first.remove("constraintType");
    typeless[0] = first;
    noType["constraints"] = typeless;
    QVariant noTypeV(noType);
    EXPECT_FALSE(cleared.load(noTypeV));
}

// The length map is saved once and then varied; the extra key other is ignored by the loads.
TEST_F(TemplatePersistence, ClassMapLoadRules)
{
    TSCLength c(1, 2, 3);
    QMap<QString, QVariant> m;
    ASSERT_TRUE(c.save(m));
    m.insert("other", 5);
    TSCLength loaded;
    QMap<QString, QVariant> withInt = m;
    withInt["lowerBound"] = 4; // a whole number is a bound like any other
    ASSERT_TRUE(loaded.load(withInt));
    EXPECT_EQ(fieldsOf(&loaded).values, std::vector<double>({ 1, 4, 3 }));
    // A bound given as text, even "4", reads back unset, as undefined does.
    withInt["lowerBound"] = QString("4");
    ASSERT_TRUE(loaded.load(withInt));
    EXPECT_EQ(fieldsOf(&loaded).values, std::vector<double>({ 1, kUnset, 3 }));

    // A missing key: false and unchanged.
    QMap<QString, QVariant> missing = m;
    missing.remove("upperBound");
    EXPECT_FALSE(loaded.load(missing));
    EXPECT_EQ(fieldsOf(&loaded).values, std::vector<double>({ 1, kUnset, 3 }));

    // No range rule on load; a non-number line becomes 0; a negative line is refused.
    QMap<QString, QVariant> wild = m;
    // A lower bound of 9 above the upper bound 3 still loads, and the text x as line index reads
    // as 0.
    wild["lowerBound"] = 9.0;
    wild["lineIndex"] = QString("x");
    ASSERT_TRUE(loaded.load(wild));
    EXPECT_EQ(fieldsOf(&loaded).values, std::vector<double>({ 0, 9, 3 }));
    // A negative line is refused, and the fields keep what the previous load gave.
    wild["lineIndex"] = -2;
    EXPECT_FALSE(loaded.load(wild));
    EXPECT_EQ(fieldsOf(&loaded).values, std::vector<double>({ 0, 9, 3 }));

    // The sense is saved as its number under dir, Positive as 1; the target's Negative reads as 2
    // in the fields.
    TSCRotationAngle r(0, 1, 0, 1, TSCRotationAngle::Positive);
    QMap<QString, QVariant> rm;
    r.save(rm);
    EXPECT_EQ(rm.value("dir").toInt(), 1);
    // A negative target line is refused with all five fields kept; without dir the load fails too.
    rm["lineToIndex"] = -1;
    TSCRotationAngle target(4, 5, 0.5, 0.6, TSCRotationAngle::Negative);
    EXPECT_FALSE(target.load(rm));
    EXPECT_EQ(fieldsOf(&target).values, std::vector<double>({ 4, 5, 0.5, 0.6, 2 }));
    rm.remove("dir");
    rm["lineToIndex"] = 1;
    EXPECT_FALSE(target.load(rm));
}

// Bounds of every numeric type load as the number they hold: a JSON round trip, for
// one, hands whole numbers back as integers.
TEST_F(TemplatePersistence, BoundsOfAnyNumericTypeAreKept)
{
    // Fixed seed, so the rounds are the same on every run.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        // Whole numbers from units to millions, exact in every form below.
        const double scale = std::pow(10.0, double(round % 7));
        const double lower = std::floor(scale * unit(rng));
        const double upper = lower + std::floor(scale * unit(rng)) + 1.0;
        const std::vector<QVariant> lowerForms = { QVariant(int(lower)), QVariant(qlonglong(lower)),
                                                   QVariant(uint(lower)), QVariant(qulonglong(lower)),
                                                   QVariant(float(lower)), QVariant(lower) };
        for (const QVariant& form : lowerForms) {
            QMap<QString, QVariant> map;
            // The map starts from a saved distance constraint, so every other key is present and
            // only the bounds vary.
            TSCEndPointDistance(2, 0, 1, 2).save(map);
            map["lowerBound"] = form;
            map["upperBound"] = QVariant(qlonglong(upper));
            TSCEndPointDistance c;
            ASSERT_TRUE(c.load(map)) << form.typeName();
            EXPECT_EQ(fieldsOf(&c).values, std::vector<double>({ 2, 0, lower, upper }))
                << form.typeName();
        }
    }
}

// JSON hands whole numbers, such as the bounds 2, 7, 0 and 12, back as integers; the template must
// still load to the same content.
TEST_F(TemplatePersistence, VariantFormSurvivesAJsonRoundTrip)
{
    TSTemplate t = allClasses();
    t.addConstraint(new TSCEndPointDistance(1, 2, 2, 7));
    t.addConstraint(new TSCLength(3, 0, 12));
    QVariant v;
    ASSERT_TRUE(t.save(v));
    const QByteArray json = QJsonDocument::fromVariant(v).toJson();
    QVariant back = QJsonDocument::fromJson(json).toVariant();
    TSTemplate loaded;
    ASSERT_TRUE(loaded.load(back));
    EXPECT_EQ(contentOf(loaded), contentOf(t));
}

// A line index no line can have (negative, fractional or beyond int, which Qt's
// integer conversion would wrap to a small line) refuses the constraint; text that is
// no number still reads as line 0.
TEST_F(TemplatePersistence, ImpossibleLineIndicesInAMapAreRefused)
{
    // Negative values, 2^32 and beyond, fractions, huge values, NaN and text beyond the int range;
    // each is tried on every line key the constraint saves.
    const std::vector<QVariant> impossible = { QVariant(-1), QVariant(qlonglong(INT_MIN)), QVariant(4294967296.0),
                                               QVariant(qlonglong(1) << 32), QVariant(2.5), QVariant(1e300),
                                               QVariant(-0.5), QVariant(QString("4294967297")),
                                               QVariant(std::nan("")) };
    TSTemplate t = allClasses();
    for (TSConstraint* original : t.getAllConstraints()) {
        QMap<QString, QVariant> saved;
        ASSERT_TRUE(original->save(saved));
        for (const QString& key : { QString("lineIndex"), QString("lineFromIndex"), QString("lineToIndex") }) {
            if (!saved.contains(key))
                continue;
            for (const QVariant& value : impossible) {
                QMap<QString, QVariant> map = saved;
                map[key] = value;
                std::unique_ptr<TSConstraint> c(original->clone());
                EXPECT_FALSE(c->load(map)) << c->getType().toStdString() << " " << key.toStdString() << " "
                                           << value.toString().toStdString();
                // A refused load leaves the clone exactly as it was cloned.
                EXPECT_EQ(fieldsOf(c.get()), fieldsOf(original));
            }
            // The double 3.0 is a proper line index and loads.
            QMap<QString, QVariant> map = saved;
            map[key] = QVariant(3.0);
            std::unique_ptr<TSConstraint> c(original->clone());
            EXPECT_TRUE(c->load(map));
            EXPECT_GE(c->getMaximumLineIndex(), 3);
        }
    }
}

// The number of lines is all that backs them in the tree: a count no template can
// sensibly have, or one that is no whole number, fails before anything is built.
TEST_F(TemplatePersistence, HostileLineCountsInTheVariantFormAreRefused)
{
    // Counts above the allowed 65536 lines, negative counts, counts beyond int, fractions, text
    // that is no number, a list and an invalid variant.
    const std::vector<QVariant> counts = { QVariant(2000000000),        QVariant(268435456),
                                           QVariant(100000000),         QVariant(QString("500000000")),
                                           QVariant(65537),             QVariant(-1),
                                           QVariant(qlonglong(INT_MIN)), QVariant(4294967297.0),
                                           QVariant(qlonglong(1) << 32), QVariant(3.5),
                                           QVariant(QString("abc")),    QVariant(QVariantList{ 3 }),
                                           QVariant() };
    TSTemplate source = allClasses();
    QVariant saved;
    ASSERT_TRUE(source.save(saved));
    for (const QVariant& count : counts) {
        QVariantMap map = saved.toMap();
        map["numOfLines"] = count;
        // The text count 500000000 is also given a constraint on its last line, so a count backed
        // by a constraint is refused too.
        if (count.type() == QVariant::String && count.toString() == "500000000") {
            QVariantList list = map["constraints"].toList();
            QVariantMap far = list[0].toMap();
            far["lineIndex"] = 499999999;
            list.append(far);
            map["constraints"] = list;
        }
        QVariant v(map);
        // Each refusal leaves the template's count at 4 but removes its constraints.
        TSTemplate t = allClasses();
        EXPECT_FALSE(t.load(v)) << count.toString().toStdString();
        EXPECT_EQ(t.getTemplateLinesNumber(), 4);
        EXPECT_TRUE(t.getAllConstraints().isEmpty());
    }

    // Counts of other numeric forms, and a long template without constraints, load.
    for (const QVariant& count : { QVariant(4.0), QVariant(qlonglong(4)), QVariant(QString("4")), QVariant(uint(4)) }) {
        // The count 4 as a double, a long, text or an unsigned loads the same template; unlike a
        // line index, text that is no number is refused here.
        QVariantMap map = saved.toMap();
        map["numOfLines"] = count;
        QVariant v(map);
        TSTemplate t;
        ASSERT_TRUE(t.load(v)) << count.typeName();
        EXPECT_EQ(contentOf(t), contentOf(source));
    }
    // Twenty thousand lines with no constraints load, since a long template needs no constraint to
    // back it.
    QVariant manyLines(QVariantMap{ { "numOfLines", 20000 }, { "constraints", QVariantList() } });
    TSTemplate t;
    ASSERT_TRUE(t.load(manyLines));
    EXPECT_EQ(t.getTemplateLinesNumber(), 20000);

    // Constraints that are no list would load as a template without its limits.
    QVariantMap notList = saved.toMap();
    // A constraints entry that is not a list fails rather than loading a template without its
    // constraints.
    notList["constraints"] = QString("none");
    QVariant notListV(notList);
    EXPECT_FALSE(t.load(notListV));
}

// The target starts with seven lines and a constraint; after the load its content and its saved
// bytes equal the original's.
TEST_F(TemplatePersistence, StreamFormRoundTripsAllClasses)
{
    TSTemplate t = allClasses();
    const QByteArray bytes = streamOf(t);
    TSTemplate back(7);
    back.addConstraint(new TSCLength(6, 1, 2));
    ASSERT_TRUE(loadFrom(back, bytes));
    EXPECT_EQ(contentOf(back), contentOf(t));
    EXPECT_EQ(streamOf(back), bytes);
}

TEST_F(TemplatePersistence, StreamLayoutByteForByte)
{
    TSTemplate t(2);
    t.addConstraint(new TSCLength(0, 1.5, kUnset));
    t.addConstraint(new TSCEndPointShiftInDirection(1, 0, -1, 2, 0.5, true));
    t.addConstraint(new TSCRotationAngle(0, 1, kUnset, 1, TSCRotationAngle::Negative));
    QByteArray expected;
    expected += le32(2);
    expected += le32(1);
    expected += stringForm("Length");
    expected += le32(0) + le64(1.5) + le64(kUnset);
    expected += le32(2);
    expected += stringForm("Endpoint shift in direction");
    expected += le32(1) + le32(0) + le64(-1) + le64(2) + le64(0.5) + QByteArray(1, '\1');
    expected += stringForm("Rotation angle");
    expected += le32(0) + le32(1) + le64(kUnset) + le64(1) + le32(2);
    EXPECT_EQ(streamOf(t).toHex(), expected.toHex());

    // Raw values stay little-endian when the stream's byte order changes; the
    // strings follow the stream.
    QByteArray little;
    QDataStream out(&little, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    ASSERT_TRUE(t.save(out));
    QByteArray lengthLE;
    QDataStream s(&lengthLE, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << QString("Length");
    // The counts keep their little-endian bytes, while the type string matches a QString written
    // in little-endian order.
    EXPECT_EQ(little.mid(0, 8), le32(2) + le32(1));
    EXPECT_EQ(little.mid(8, lengthLE.size()), lengthLE);

    // An empty template writes only the count 0.
    TSTemplate none;
    EXPECT_EQ(streamOf(none), le32(0));
}

// A negative line count fails; the template keeps its count of 4 but loses its constraints.
TEST_F(TemplatePersistence, StreamNegativeCountsAreRefused)
{
    for (qint32 count : { -3, -1, INT_MIN }) {
        TSTemplate t = allClasses();
        EXPECT_FALSE(loadFrom(t, le32(count))) << count;
        EXPECT_EQ(t.getTemplateLinesNumber(), 4);
        EXPECT_TRUE(t.getAllConstraints().isEmpty());
    }
    // A negative constraint count of a line, alone or before the next line's record.
    for (const QByteArray& bytes : { le32(1) + le32(-1), le32(2) + le32(-1) + le32(0), le32(2) + le32(0) + le32(INT_MIN) }) {
        TSTemplate t;
        EXPECT_FALSE(loadFrom(t, bytes)) << bytes.toHex().toStdString();
    }
    // A count of 0 loads as an empty template of zero lines.
    TSTemplate t = allClasses();
    EXPECT_TRUE(loadFrom(t, le32(0)));
    EXPECT_EQ(t.getTemplateLinesNumber(), 0);
}

TEST_F(TemplatePersistence, StreamDropsConstraintsBeyondTheLineCountAndFailsOnUnknownTypes)
{
    TSCLength far(5, 1, 2);
    QByteArray bytes = le32(1) + le32(1) + stringForm("Length");
    // Append places the block right after the prepared counts and type string.
    QDataStream block(&bytes, QIODevice::Append);
    far.save(block);
    TSTemplate t;
    ASSERT_TRUE(loadFrom(t, bytes));
    EXPECT_EQ(t.getTemplateLinesNumber(), 1);
    EXPECT_TRUE(t.getAllConstraints().isEmpty());

    TSTemplate u;
    // An unregistered type name fails whatever bytes follow it.
    EXPECT_FALSE(loadFrom(u, le32(1) + le32(1) + stringForm("Unknown") + QByteArray(20, '\0')));
}

// Every strict prefix of a valid record, down to zero bytes, fails, and the line count never
// exceeds the four the record gives.
TEST_F(TemplatePersistence, EveryTruncatedStreamIsRefused)
{
    TSTemplate t = allClasses();
    const QByteArray bytes = streamOf(t);
    for (int n = 0; n < bytes.size(); ++n) {
        TSTemplate cut;
        EXPECT_FALSE(loadFrom(cut, bytes.left(n))) << n;
        EXPECT_LE(cut.getTemplateLinesNumber(), 4) << n;
    }
}

// Refused from the count alone, before anything is built for the promised lines.
TEST_F(TemplatePersistence, HugeLineCountInAShortStreamIsRefused)
{
    // Each count promises far more lines than the bytes hold; the load fails with at most two
    // lines in place.
    for (const QByteArray& bytes : { le32(0x7fffffff), le32(0x7fffffff) + le32(0), le32(1 << 30) + le32(0) + le32(0) }) {
        TSTemplate t;
        EXPECT_FALSE(loadFrom(t, bytes));
        EXPECT_LE(t.getTemplateLinesNumber(), 2);
    }
}

// Ten thousand rounds each replace one to four random bytes, and one round in four also truncates.
// Whether the load succeeds or not, every constraint left must fit within the template's lines,
// and some corrupted records must still load.
TEST_F(TemplatePersistence, RandomCorruptionsLoadWithoutHarm)
{
    TSTemplate t = allClasses();
    const QByteArray bytes = streamOf(t);
    std::mt19937 rng(19);
    int loaded = 0;
    for (int round = 0; round < 10000; ++round) {
        QByteArray bad = bytes;
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
            bad[int(rng() % unsigned(bad.size()))] = char(rng());
        if (rng() % 4 == 0)
            bad.truncate(int(rng() % unsigned(bad.size())));
        TSTemplate target(2);
        target.addConstraint(new TSCLength(1, 1, 2));
        if (loadFrom(target, bad))
            ++loaded;
        for (TSConstraint* c : target.getAllConstraints())
            EXPECT_LT(c->getMaximumLineIndex(), target.getTemplateLinesNumber());
    }
    EXPECT_GT(loaded, 0);
}

// Each class's raw block: saved bytes, every truncation and random corruptions.
TEST_F(TemplatePersistence, RawBlocksOfEachClass)
{
    // Block sizes: a line index and two doubles make 20, and two line indices and two doubles make
    // 24. The shift adds a third double and a flag byte for 33; the rotation adds a four-byte
    // sense for 28.
    TSTemplate t = allClasses();
    std::mt19937 rng(7);
    const int sizes[] = { 20, 20, 24, 24, 33, 33, 28 };
    int i = 0;
    for (TSConstraint* c : t.getAllConstraints()) {
        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly);
        ASSERT_TRUE(c->save(out));
        EXPECT_EQ(block.size(), sizes[i++]) << c->getType().toStdString();

        // A fresh prototype clone must read the block back to the same fields.
        std::unique_ptr<TSConstraint> back(constraintManager.prototypes.value(c->getType())->clone());
        QDataStream in(block);
        ASSERT_TRUE(back->load(in));
        EXPECT_EQ(fieldsOf(back.get()), fieldsOf(c));

        // Every truncation fails and leaves the clone's fields untouched.
        for (int n = 0; n < block.size(); ++n) {
            std::unique_ptr<TSConstraint> cut(constraintManager.prototypes.value(c->getType())->clone());
            const ConstraintFields before = fieldsOf(cut.get());
            QDataStream short_(block.left(n));
            EXPECT_FALSE(cut->load(short_)) << n;
            EXPECT_EQ(fieldsOf(cut.get()), before) << n;
        }
        // Single-byte corruptions may load, but never to a negative line.
        for (int round = 0; round < 10000; ++round) {
            QByteArray bad = block;
            bad[int(rng() % unsigned(bad.size()))] = char(rng());
            std::unique_ptr<TSConstraint> target(c->clone());
            QDataStream in2(bad);
            if (target->load(in2)) {
                EXPECT_GE(target->getMaximumLineIndex(), 0);
            }
        }
    }
}

// The flag is the last byte of the shift block, at offset 4 + 4 + 8 + 8 + 8 = 32. Any nonzero
// byte, here 0x80, reads as true and is saved back as 1.
TEST_F(TemplatePersistence, RawBoolAnyNonZeroByteIsTrue)
{
    TSCEndPointShiftInDirection c(0, 1, -1, 1, 0.5, false);
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    c.save(out);
    EXPECT_EQ(block.at(32), '\0');
    block[32] = char(0x80);
    TSCEndPointShiftInDirection back;
    QDataStream in(block);
    ASSERT_TRUE(back.load(in));
    EXPECT_EQ(fieldsOf(&back).values.back(), 1.0);
    QByteArray again;
    QDataStream out2(&again, QIODevice::WriteOnly);
    back.save(out2);
    EXPECT_EQ(again.at(32), '\1');
}

// A block with line -4 is refused, and the constructed fields (0, 1, 1, 2) stay.
TEST_F(TemplatePersistence, RawBlockWithANegativeLineIsRefused)
{
    TSCEndPointDistance c(0, 1, 1, 2);
    const QByteArray block = le32(-4) + le32(1) + le64(1) + le64(2);
    QDataStream in(block);
    EXPECT_FALSE(c.load(in));
    EXPECT_EQ(fieldsOf(&c).values, std::vector<double>({ 0, 1, 1, 2 }));
}

// Dropping the last three bytes cuts into the rotation's 28-byte block, so the six constraints
// before it stay loaded and the count stays 4.
TEST_F(TemplatePersistence, StreamFailureKeepsTheConstraintsReadBeforeIt)
{
    TSTemplate t = allClasses();
    const QByteArray bytes = streamOf(t);
    // Cut inside the last constraint's block: all but that one are in place.
    TSTemplate cut;
    EXPECT_FALSE(loadFrom(cut, bytes.left(bytes.size() - 3)));
    EXPECT_EQ(cut.getAllConstraints().size(), 6);
    EXPECT_EQ(cut.getTemplateLinesNumber(), 4);
}

TEST_F(TemplatePersistence, StreamConstraintFiledUnderALaterLineJoinsItAheadOfItsOwn)
{
    // Line 0's record carries a constraint on line 1; line 1's record one more.
    TSCLength early(1, 1, 2);
    TSCLength own(1, 3, 4);
    QByteArray bytes = le32(2) + le32(1) + stringForm("Length");
    {
        QDataStream out(&bytes, QIODevice::Append);
        early.save(out);
    }
    bytes += le32(1) + stringForm("Length");
    {
        QDataStream out(&bytes, QIODevice::Append);
        own.save(out);
    }
    TSTemplate t;
    ASSERT_TRUE(loadFrom(t, bytes));
    ASSERT_EQ(t.getTemplateLinesNumber(), 2);
    EXPECT_TRUE(t._getConstraintsForLine(0)->isEmpty());
    ASSERT_EQ(t._getConstraintsForLine(1)->size(), 2);
    EXPECT_EQ(fieldsOf(t._getConstraintsForLine(1)->at(0)), fieldsOf(&early));
    EXPECT_EQ(fieldsOf(t._getConstraintsForLine(1)->at(1)), fieldsOf(&own));
}

// A buffer opened read-only refuses writes, so the template save and a lone constraint save both
// report failure.
TEST_F(TemplatePersistence, SavingToAStreamThatCannotWriteFails)
{
    TSTemplate t = allClasses();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream out(&buffer);
    EXPECT_FALSE(t.save(out));
    TSCLength c(0, 1, 2);
    QDataStream out2(&buffer);
    EXPECT_FALSE(c.save(out2));
}

// 65536 lines is the most a template may have: such a template saves and loads back in
// both forms, one line more is refused by the saves (nothing written) and by the loads.
TEST_F(TemplatePersistence, LongestTemplateRoundTripsAndOneLineMoreIsRefused)
{
    const int longest = 65536;
    TSTemplate t(longest);
    ASSERT_TRUE(t.addConstraint(new TSCLength(0, 1, 2)));
    // The rotation reaches the last line, 65535.
    ASSERT_TRUE(t.addConstraint(new TSCRotationAngle(longest - 1, 3, 0.5, kUnset, TSCRotationAngle::Positive)));

    QVariant v;
    ASSERT_TRUE(t.save(v));
    EXPECT_EQ(v.toMap().value("numOfLines").toInt(), longest);
    TSTemplate fromTree;
    ASSERT_TRUE(fromTree.load(v));
    EXPECT_EQ(fromTree.getTemplateLinesNumber(), longest);
    EXPECT_EQ(contentOf(fromTree), contentOf(t));

    const QByteArray bytes = streamOf(t);
    TSTemplate fromStream;
    ASSERT_TRUE(loadFrom(fromStream, bytes));
    EXPECT_EQ(fromStream.getTemplateLinesNumber(), longest);
    EXPECT_EQ(contentOf(fromStream), contentOf(t));

    // A bare stream record of that many empty lines loads too; one line more does not.
    QByteArray emptyLines = le32(longest);
    // 65536 empty line records, each a zero count.
    for (int k = 0; k < longest; ++k)
        emptyLines += le32(0);
    TSTemplate bare;
    ASSERT_TRUE(loadFrom(bare, emptyLines));
    EXPECT_EQ(bare.getTemplateLinesNumber(), longest);
    // oneMore has the count 65537 followed by 65537 empty records, so only the count can cause the
    // refusal; the fresh target stays at zero lines.
    QByteArray oneMore = le32(longest + 1) + emptyLines.mid(4) + le32(0);
    TSTemplate refused;
    EXPECT_FALSE(loadFrom(refused, oneMore));
    EXPECT_EQ(refused.getTemplateLinesNumber(), 0);

    // The template itself may hold one line more, but its saves refuse it: the variant is cleared
    // and nothing is written, with the stream status still Ok.
    ASSERT_TRUE(t.setTemplateLinesNumber(longest + 1));
    QVariant tooLong(QString("kept?"));
    EXPECT_FALSE(t.save(tooLong));
    EXPECT_FALSE(tooLong.isValid());
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    EXPECT_FALSE(t.save(out));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(out.status(), QDataStream::Ok);
    // What the tree would have held is refused by the load as well.
    QVariantMap map = v.toMap();
    map["numOfLines"] = longest + 1;
    QVariant tooLongTree(map);
    TSTemplate fromTooLong;
    EXPECT_FALSE(fromTooLong.load(tooLongTree));
}

// A constraint holding what its loads refuse (a negative line, a rotation sense that
// is no direction) is not saved: the map keeps what it had, the stream gets nothing,
// and a template holding one saves nothing either.
TEST_F(TemplatePersistence, SavesRefuseWhatTheLoadsRefuse)
{
    std::vector<std::unique_ptr<TSConstraint>> refused;
    refused.emplace_back(new TSCLength(-1, 1, 2));
    refused.emplace_back(new TSCInclinationAngle(-3, -0.5, 0.5));
    refused.emplace_back(new TSCEndPointDistance(-1, 0, 1, 2));
    refused.emplace_back(new TSCEndPointDistanceWithCheck(0, -1, 1, 2));
    refused.emplace_back(new TSCEndPointShiftInDirection(1, -2, -1, 1, 0.5, true));
    refused.emplace_back(new TSCRotationAngle(INT_MIN, 1, 0, 1, TSCRotationAngle::Any));
    for (qint32 dir : { -1, 3, 4, INT_MAX, INT_MIN })
        refused.emplace_back(new TSCRotationAngle(0, 1, 0, 1, TSCRotationAngle::Direction(dir)));
    // For each constraint, the map keeps only its other entry, the stream stays empty, and a
    // template holding it saves nothing either.
    for (const auto& c : refused) {
        SCOPED_TRACE(fieldsOf(c.get()));
        QMap<QString, QVariant> map{ { "other", 5 } };
        EXPECT_FALSE(c->save(map));
        EXPECT_EQ(map, (QMap<QString, QVariant>{ { "other", 5 } }));
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        EXPECT_FALSE(c->save(out));
        EXPECT_TRUE(bytes.isEmpty());

        TSTemplate t(2);
        ASSERT_TRUE(t.addConstraint(new TSCLength(0, 1, 2)));
        t._getConstraintsForLine(1)->append(c->clone());
        QVariant v(QString("kept?"));
        EXPECT_FALSE(t.save(v));
        EXPECT_FALSE(v.isValid());
        QByteArray templateBytes;
        QDataStream templateOut(&templateBytes, QIODevice::WriteOnly);
        EXPECT_FALSE(t.save(templateOut));
        EXPECT_TRUE(templateBytes.isEmpty());
    }
    // Every direction is saved and loads back in both forms.
    for (TSCRotationAngle::Direction dir : { TSCRotationAngle::Any, TSCRotationAngle::Positive, TSCRotationAngle::Negative }) {
        // Any, Positive and Negative each round trip in both forms.
        TSCRotationAngle c(2, 0, 0.25, 1, dir);
        QMap<QString, QVariant> map;
        ASSERT_TRUE(c.save(map));
        TSCRotationAngle fromMap;
        ASSERT_TRUE(fromMap.load(map));
        EXPECT_EQ(fieldsOf(&fromMap), fieldsOf(&c));
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ASSERT_TRUE(c.save(out));
        TSCRotationAngle fromStream;
        QDataStream in(bytes);
        ASSERT_TRUE(fromStream.load(in));
        EXPECT_EQ(fieldsOf(&fromStream), fieldsOf(&c));
    }
}

// A rotation sense other than the three directions is refused by both loads, the
// constraint left as it was; text that is no number reads as 0 (any sense), as Qt
// converts it.
TEST_F(TemplatePersistence, RotationSenseOutsideTheDirectionsIsRefused)
{
    // Each case loads into a copy of this constraint; a refused load must leave the copy as it
    // was.
    TSCRotationAngle original(4, 5, 0.5, 0.6, TSCRotationAngle::Negative);
    QMap<QString, QVariant> saved;
    ASSERT_TRUE(TSCRotationAngle(0, 1, 0, 1, TSCRotationAngle::Positive).save(saved));
    struct Case
    {
        QVariant dir;
        bool loads;
        double read;
    };
    // Whole numbers 0 to 2 load in any numeric or text form, and text that is no number reads as
    // 0. Everything else is refused: 3, -1, fractions, values that only fit in a long, huge values
    // and NaN.
    const Case cases[] = {
        { QVariant(0), true, 0 },          { QVariant(1), true, 1 },           { QVariant(2), true, 2 },
        { QVariant(2.0), true, 2 },        { QVariant(QString("1")), true, 1 }, { QVariant(qlonglong(2)), true, 2 },
        { QVariant(QString("abc")), true, 0 },
        { QVariant(3), false, 0 },         { QVariant(-1), false, 0 },         { QVariant(1.5), false, 0 },
        { QVariant(qlonglong(1) << 32), false, 0 }, { QVariant(qlonglong(1) + (qlonglong(1) << 32)), false, 0 },
        { QVariant(1e300), false, 0 },     { QVariant(std::nan("")), false, 0 }, { QVariant(QString("7")), false, 0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dir.toString().toStdString());
        QMap<QString, QVariant> map = saved;
        map["dir"] = k.dir;
        TSCRotationAngle c(original);
        EXPECT_EQ(c.load(map), k.loads);
        if (k.loads)
            EXPECT_EQ(fieldsOf(&c).values, std::vector<double>({ 0, 1, 0, 1, k.read }));
        else
            EXPECT_EQ(fieldsOf(&c), fieldsOf(&original));
    }
    for (qint32 dir : { 0, 1, 2, 3, -1, 255, 256, INT_MAX, INT_MIN }) {
        SCOPED_TRACE(dir);
        const QByteArray block = le32(0) + le32(1) + le64(0) + le64(1) + le32(dir);
        TSCRotationAngle c(original);
        QDataStream in(block);
        const bool direction = dir >= 0 && dir <= 2;
        EXPECT_EQ(c.load(in), direction);
        if (direction)
            EXPECT_EQ(fieldsOf(&c).values, std::vector<double>({ 0, 1, 0, 1, double(dir) }));
        else
            EXPECT_EQ(fieldsOf(&c), fieldsOf(&original));
    }
}

} // namespace
