// Saved forms of measurements and measurement lists, the template's top map, and
// loading damaged or hostile input.

#include "MeasurementFixtures.h"
#include "TemplateFixtures.h"

#include "templates/TSTemplateStorage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QJsonDocument>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace KVMath;

namespace {

// Each test starts by filling both prototype registries, so loads that look a type up by its saved
// name, such as "Length", find it. The unregistered-type tests rely on names that were never
// added.
class MeasurementPersistence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerAllMeasurementPrototypes();
        registerAllPrototypes();
    }
};

// Writes the list's binary form into a fresh array. EXPECT rather than ASSERT, because gtest's
// fatal assertions only work in functions returning void; a failed save is still reported, and
// whatever bytes were written are returned.
QByteArray streamOf(TSMeasurementList& list)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    EXPECT_TRUE(list.save(out));
    return bytes;
}

// Reads through a read-only stream over the given bytes and returns the load's verdict. The list
// keeps whatever the load left in it, which the failure tests inspect.
bool loadFromBytes(TSMeasurementList& list, const QByteArray& bytes)
{
    QDataStream in(bytes);
    return list.load(in);
}

// The nine classes, measured, with the near point of the far line switched off.
void measuredNine(TSMeasurementList& list)
{
    appendAllNine(list);
    QList<LinePP> segments = allNineSegments();
    TSLinesIndecies match = matchOf({ 0, 3 });
    // Evaluation has to succeed so that every measurement holds results before it is saved. The
    // stream round trip later checks those results against the ones restored from the bytes.
    EXPECT_TRUE(evalLinesSet(segments, match, list));
    *list.getUniformResultsInfo()[9].second = false;
}

// A failed save is reported but still returns the variant, which the save leaves invalid (see the
// Unsavable test).
QVariant variantOf(TSMeasurementList& list)
{
    QVariant v;
    EXPECT_TRUE(list.save(v));
    return v;
}

// Writes four bytes, least significant first, bypassing QDataStream's own integer encoding. For
// example, 2 gives 02 00 00 00 and 0x7fffffff gives ff ff ff 7f. That is how the list writes its
// count: the assertion in the truncation test shows hand-built bytes equal streamOf.
void writeRawInt(QDataStream& s, qint32 v)
{
    const char bytes[4] = { char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff) };
    s.writeRawData(bytes, 4);
}

} // namespace

// The variant form is a list holding one map per measurement. A default Length contributes one
// active, unnamed line slot, no point or angle slots, and line index 0.
TEST_F(MeasurementPersistence, VariantFormOfOneDefaultLength)
{
    TSMeasurementList list;
    list.measurements.append(new TSUMLength);
    QVariant v;
    ASSERT_TRUE(list.save(v));
    ASSERT_EQ(v.userType(), int(QMetaType::QVariantList));
    const QVariantList entries = v.toList();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap map = entries[0].toMap();
    EXPECT_EQ(map.value("measurementType").toString(), "Length");
    EXPECT_EQ(map.value("pointsInfos").toList().size(), 0);
    EXPECT_EQ(map.value("anglesInfos").toList().size(), 0);
    // toList of a missing key is also an empty list, so the two size checks above cannot tell
    // absent from empty. Presence is checked separately here.
    EXPECT_TRUE(map.contains("pointsInfos") && map.contains("anglesInfos"));
    const QVariantList lines = map.value("linesInfos").toList();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toMap().value("name").toString(), "");
    EXPECT_EQ(lines[0].toMap().value("isActive"), QVariant(true));
    EXPECT_EQ(map.value("measureLineIndex"), QVariant(0));
    // Exactly the five keys read above (type, three slot lists, line index): no measured value is
    // stored in this form.
    EXPECT_EQ(map.size(), 5);
}

// An empty list saves as an empty variant list or as a bare zero count. Loading either form
// replaces what the target held before, which is why a Length is appended ahead of each load.
TEST_F(MeasurementPersistence, EmptyListBothForms)
{
    TSMeasurementList empty;
    QVariant v;
    ASSERT_TRUE(empty.save(v));
    EXPECT_EQ(v.userType(), int(QMetaType::QVariantList));
    EXPECT_TRUE(v.toList().isEmpty());
    TSMeasurementList loaded;
    loaded.measurements.append(new TSUMLength);
    EXPECT_TRUE(loaded.load(v));
    EXPECT_TRUE(loaded.measurements.isEmpty());

    const QByteArray bytes = streamOf(empty);
    // Only the four-byte count, with value 0, and nothing after it.
    EXPECT_EQ(bytes, QByteArray(4, '\0'));
    loaded.measurements.append(new TSUMLength);
    EXPECT_TRUE(loadFromBytes(loaded, bytes));
    EXPECT_TRUE(loaded.measurements.isEmpty());
}

// Saving the loaded list reproduces the same variant, so every configured field survives. Measured
// results do not: each loaded measurement is invalid and reports TSUM_UNSET.
TEST_F(MeasurementPersistence, VariantRoundTripKeepsConfigurationAndDropsValues)
{
    TSMeasurementList list;
    measuredNine(list);
    QVariant v = variantOf(list);
    TSMeasurementList loaded;
    ASSERT_TRUE(loaded.load(v));
    ASSERT_EQ(loaded.measurements.size(), 9);
    EXPECT_EQ(variantOf(loaded), v);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(loaded.measurements[k]->getType(), list.measurements[k]->getType());
        EXPECT_FALSE(loaded.measurements[k]->isValid());
    }
    EXPECT_EQ(static_cast<TSUMLength*>(loaded.measurements[0])->getLength(), TSUM_UNSET);
    EXPECT_EQ(static_cast<TSUMRotationAngle*>(loaded.measurements[6])->getAngle(), TSUM_UNSET);
    // Eleven result slots across the nine measurements. Slot 9 keeps both its name "near" and the
    // switched-off state that measuredNine gave it.
    const auto infos = loaded.getUniformResultsInfo();
    ASSERT_EQ(infos.size(), 11);
    EXPECT_EQ(*infos[9].first, "near");
    EXPECT_FALSE(*infos[9].second);
    int from = 0, to = 0, reference = 0;
    // Only the reference index and the direction angle are checked. They come from the constructor
    // used in the shared fixtures, 1 and 0.5.
    static_cast<TSUMEndPointShiftInDirection*>(loaded.measurements[7])->getMeasureLinesIndecies(from, to, reference);
    EXPECT_EQ(reference, 1);
    EXPECT_EQ(static_cast<TSUMEndPointShiftInDirection*>(loaded.measurements[7])->getDirectionAngle(), 0.5);
}

// The binary form carries measured values and validity, so nothing needs re-evaluating after
// loading. Re-saving gives identical bytes.
TEST_F(MeasurementPersistence, StreamRoundTripIsByteIdenticalAndSwitchesSlotsOn)
{
    TSMeasurementList list;
    measuredNine(list);
    const QByteArray bytes = streamOf(list);
    TSMeasurementList loaded;
    ASSERT_TRUE(loadFromBytes(loaded, bytes));
    ASSERT_EQ(loaded.measurements.size(), 9);
    EXPECT_EQ(streamOf(loaded), bytes);
    for (int k = 0; k < 9; ++k)
        EXPECT_TRUE(loaded.measurements[k]->isValid()) << k;
    // This value was not recomputed, because the loaded list was never evaluated. It came out of
    // the stream as saved.
    EXPECT_DOUBLE_EQ(static_cast<TSUMLength*>(loaded.measurements[0])->getLength(), std::sqrt(40.0));
    const auto infos = loaded.getUniformResultsInfo();
    ASSERT_EQ(infos.size(), 11);
    // Every slot comes back switched on, including slot 9 that measuredNine turned off. Only its
    // name, "near", survives the stream.
    for (const auto& slot : infos)
        EXPECT_TRUE(*slot.second);
    EXPECT_EQ(*infos[9].first, "near");
    const KVVector2D<double> far = static_cast<TSUMFarLineInDirection*>(loaded.measurements[8])->getFarPoint();
    EXPECT_EQ(far.x, 14);
    EXPECT_EQ(far.y, 7);
}

TEST_F(MeasurementPersistence, StreamBytesOfOneLength)
{
    TSMeasurementList list;
    list.measurements.append(new TSUMLength(2, "a"));
    const QByteArray bytes = streamOf(list);
    ASSERT_EQ(bytes.size(), 4 + 47);
    // The 13 raw bytes: line 2, the unmeasured length, valid false.
    const QByteArray raw = bytes.right(13);
    EXPECT_EQ(raw.left(4), QByteArray("\x02\x00\x00\x00", 4));
    double length = 0;
    // memcpy reads the eight bytes in host order, so the check assumes the double is stored as its
    // raw in-memory bytes.
    std::memcpy(&length, raw.constData() + 4, 8);
    EXPECT_EQ(length, TSUM_UNSET);
    // Byte 12, the validity flag, is 0 because the measurement was never evaluated.
    EXPECT_EQ(raw.at(12), '\0');
}

// The shift measurement's own block is the last 32 bytes. Offsets 8, 9, 14 and 31 hold its four
// single-byte flags, all false before the edit. Any nonzero byte must read as true, and re-saving
// must write it back as exactly 1.
TEST_F(MeasurementPersistence, BoolBytesOtherThanZeroOrOneAreTrue)
{
    TSMeasurementList list;
    list.measurements.append(new TSUMEndPointShiftInDirection(0, 1, false, false, 0, false, 0.0, "s"));
    QByteArray bytes = streamOf(list);
    // The type-specific fields come last in the stream, so the block is located from the end.
    const int block = bytes.size() - 32;
    for (int offset : { 8, 9, 14, 31 })
        bytes[block + offset] = char(0x7f);
    TSMeasurementList loaded;
    ASSERT_TRUE(loadFromBytes(loaded, bytes));
    auto* shift = static_cast<TSUMEndPointShiftInDirection*>(loaded.measurements[0]);
    bool lf = false, lt = false;
    shift->getPointsChoice(lf, lt);
    EXPECT_TRUE(lf && lt && shift->getLineReferenceReversed() && shift->isValid());
    const QByteArray again = streamOf(loaded);
    for (int offset : { 8, 9, 14, 31 })
        EXPECT_EQ(again.at(block + offset), '\x01') << offset;
}

// A type name that no prototype answers to stops the load with false. Measurements read before it
// stay in the list and later ones are never reached. Both forms are checked.
TEST_F(MeasurementPersistence, UnregisteredTypeStopsTheLoadKeepingEarlierMembers)
{
    TSMeasurementList list;
    list.measurements.append(new TSUMLength(0, "first"));
    QVariantList entries = variantOf(list).toList();
    QVariantMap unknown;
    unknown.insert("measurementType", "Nothing registered");
    entries.append(unknown);
    QVariant v = entries;
    TSMeasurementList loaded;
    EXPECT_FALSE(loaded.load(v));
    ASSERT_EQ(loaded.measurements.size(), 1);
    EXPECT_EQ(loaded.measurements[0]->getType(), "Length");

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The count claims two entries: a real Length, then an unknown type followed by one zero
        // int.
        writeRawInt(out, 2);
        // Writes the same type-plus-fields bytes that the list writes after its count. The
        // truncation test proves the two match.
        ASSERT_TRUE(TSMeasurement::saveMeasurement(out, list.measurements[0]));
        out << QString("Nothing registered");
        writeRawInt(out, 0);
    }
    EXPECT_FALSE(loadFromBytes(loaded, bytes));
    ASSERT_EQ(loaded.measurements.size(), 1);
    EXPECT_EQ(loaded.measurements[0]->getType(), "Length");
}

// Each broken map has one defect: a point slot missing "name" or "isActive", or one top-level key
// removed. Both the single loader and the list loader must reject it, and the list must end empty.
TEST_F(MeasurementPersistence, BrokenVariantFormsFail)
{
    TSMeasurementList list;
    list.measurements.append(new TSUMPointBetween2Points(0, 1, true, false, 0.5, "p"));
    const QVariantMap good = variantOf(list).toList()[0].toMap();
    QVariantMap slotWithoutName = good;
    slotWithoutName["pointsInfos"] = QVariantList{ QVariantMap{ { "isActive", true } } };
    QVariantMap slotWithoutFlag = good;
    slotWithoutFlag["pointsInfos"] = QVariantList{ QVariantMap{ { "name", "x" } } };
    std::vector<QVariantMap> broken{ slotWithoutName, slotWithoutFlag };
    for (const char* key : { "measurementType", "pointsInfos", "linesInfos", "anglesInfos", "measureLineFromIndex",
                             "measureLineToIndex", "isLFStartPoint", "isLTStartPoint", "position" }) {
        QVariantMap map = good;
        map.remove(key);
        broken.push_back(map);
    }
    for (QVariantMap& map : broken) {
        TSMeasurement* m = nullptr;
        EXPECT_FALSE(TSMeasurement::loadMeasurement(map, m));
        delete m; // a failed load leaves the new measurement with the caller
        QVariant v = QVariantList{ map };
        TSMeasurementList loaded;
        EXPECT_FALSE(loaded.load(v));
        EXPECT_TRUE(loaded.measurements.isEmpty());
    }
    // Control case: the unedited map loads. Each failure above therefore comes from its own edit
    // and not from the base map.
    QVariantMap copy = good;
    TSMeasurement* m = nullptr;
    ASSERT_TRUE(TSMeasurement::loadMeasurement(copy, m));
    delete m;

    // Not a list, and a list whose element is no map.
    TSMeasurementList loaded;
    loaded.measurements.append(new TSUMLength);
    // A map where a list is expected fails and still clears the Length appended before.
    QVariant notList = good;
    EXPECT_FALSE(loaded.load(notList));
    EXPECT_TRUE(loaded.measurements.isEmpty());
    // A list whose only element is an int, not a map, fails too.
    QVariant noMapElement = QVariantList{ QVariant(5) };
    EXPECT_FALSE(loaded.load(noMapElement));
}

// Builds the stream by hand, recording the byte offset where each measurement ends. Then it loads
// every strict prefix. Each prefix must fail, yet keep exactly the measurements whose bytes ended
// inside it. For example, cut 0 keeps none, and cut equal to ends[0] keeps one while the count
// still promises nine.
TEST_F(MeasurementPersistence, TruncatedStreamsKeepTheCompleteMeasurements)
{
    TSMeasurementList list;
    measuredNine(list);
    QByteArray bytes;
    std::vector<int> ends;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        writeRawInt(out, list.measurements.size());
        for (TSMeasurement* m : list.measurements) {
            ASSERT_TRUE(TSMeasurement::saveMeasurement(out, m));
            ends.push_back(bytes.size());
        }
    }
    // Proves the hand-built bytes are the list's own stream, so the recorded offsets are real
    // entry boundaries.
    ASSERT_EQ(bytes, streamOf(list));
    for (int cut = 0; cut < bytes.size(); ++cut) {
        TSMeasurementList loaded;
        ASSERT_FALSE(loadFromBytes(loaded, bytes.left(cut))) << cut;
        // The number of recorded ends at or before the cut is the number of whole measurements in
        // the prefix.
        const int complete = int(std::count_if(ends.begin(), ends.end(), [&](int e) { return e <= cut; }));
        ASSERT_EQ(loaded.measurements.size(), complete) << cut;
    }
}

TEST_F(MeasurementPersistence, HostileCountsFailAtOnce)
{
    // Each count promises more entries than follow. Only one type name is present, with no fields,
    // so even 3 runs out of input.
    for (qint32 count : { qint32(0x7fffffff), qint32(1000), qint32(3) }) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        writeRawInt(out, count);
        out << QString("Length");
        TSMeasurementList loaded;
        EXPECT_FALSE(loadFromBytes(loaded, bytes)) << count;
    }
    // Points, lines or angles: a slot count beyond the stream, or below 0.
    for (int list = 0; list < 3; ++list) {
        // Values: 2^31-1, 2^30, 100, -1 and INT_MIN. Each is either more slots than the stream
        // holds or negative.
        for (qint32 slotsCount : { qint32(0x7fffffff), qint32(0x40000000), qint32(100), qint32(-1), qint32(INT_MIN) }) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            writeRawInt(out, 1);
            out << QString("Length");
            for (int k = 0; k < list; ++k)
                writeRawInt(out, 0);
            writeRawInt(out, slotsCount);
            out << QString("a");
            for (int k = list + 1; k < 3; ++k)
                writeRawInt(out, 0);
            out.writeRawData(QByteArray(13, '\0').constData(), 13);
            TSMeasurementList loaded;
            EXPECT_FALSE(loadFromBytes(loaded, bytes)) << list << " " << slotsCount;
            EXPECT_TRUE(loaded.measurements.isEmpty());
        }
    }
    // A negative measurement count fails, and the list is cleared rather than keeping the earlier
    // Length.
    for (qint32 count : { -5, -1, INT_MIN }) {
        QByteArray negative;
        {
            QDataStream out(&negative, QIODevice::WriteOnly);
            writeRawInt(out, count);
        }
        TSMeasurementList loaded;
        loaded.measurements.append(new TSUMLength);
        EXPECT_FALSE(loadFromBytes(loaded, negative)) << count;
        EXPECT_TRUE(loaded.measurements.isEmpty());
    }
}

namespace {

// A buffer that reports itself sequential, as a socket or a pipe would: the readers
// cannot ask how much is left and must not trust a count for it.
class SequentialBuffer : public QIODevice
{
public:
    // Opens itself read-only at construction, so tests can wrap it in a QDataStream right away.
    explicit SequentialBuffer(const QByteArray& bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // n is what remains, capped at maxSize. Once everything is read it is 0, which QDataStream
        // treats as a short read.
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, std::size_t(n));
        m_read += n;
        return n;
    }
    // Writing is refused: the device is only read.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    // Offset of the next unread byte. It never passes m_bytes.size(), because n never exceeds what
    // remains.
    qint64 m_read = 0;
};


} // namespace

// Same hostile counts as above, on a device that cannot say how much input remains. A failing
// template load leaves at most 3 lines, so the hostile line count was never applied.
TEST_F(MeasurementPersistence, HostileCountsOnASequentialDeviceFailWithoutBuildingThem)
{
    const QByteArray oneName = stringForm("a");
    const std::vector<QByteArray> templates = { le32(0x7fffffff), le32(1 << 30) + le32(0) + le32(0),
                                                le32(2) + le32(0x7fffffff) + stringForm("Length"),
                                                le32(-1), le32(2) + le32(-1) };
    for (const QByteArray& bytes : templates) {
        SequentialBuffer device(bytes);
        QDataStream in(&device);
        TSTemplate t;
        EXPECT_FALSE(t.load(in)) << bytes.toHex().toStdString();
        EXPECT_LE(t.getTemplateLinesNumber(), 3);
    }
    // List cases: a huge measurement count, a huge slot count, a negative slot count, and a
    // negative measurement count. Each must fail with the list left empty.
    const std::vector<QByteArray> lists = {
        le32(0x7fffffff) + stringForm("Length"),
        le32(1) + stringForm("Length") + le32(0x7fffffff) + oneName + oneName,
        le32(1) + stringForm("Length") + le32(0) + le32(-1) + le32(0) + QByteArray(13, '\0'),
        le32(-1),
    };
    for (const QByteArray& bytes : lists) {
        SequentialBuffer device(bytes);
        QDataStream in(&device);
        TSMeasurementList loaded;
        EXPECT_FALSE(loaded.load(in)) << bytes.toHex().toStdString();
        EXPECT_TRUE(loaded.measurements.isEmpty());
    }
    // The same device reads a sound stream.
    TSMeasurementList list;
    measuredNine(list);
    SequentialBuffer device(streamOf(list));
    QDataStream in(&device);
    TSMeasurementList loaded;
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(streamOf(loaded), streamOf(list));
}

// A line no match can have: negative in either form, or in the variant form a number
// that is fractional or beyond int (Qt's integer conversion would wrap 2^32 to line 0).
TEST_F(MeasurementPersistence, ImpossibleLineIndicesAreRefusedInBothForms)
{
    // One row per measurement type: its variant keys for line indices, the size of its trailing
    // binary block, and where each 4-byte index sits in that block. For example, the endpoint
    // shift's block is 32 bytes with indices at 0, 4 and 10.
    struct Indices
    {
        const char* type;
        std::vector<const char*> keys;
        int blockSize;
        std::vector<int> offsets;
    };
    // Row k describes list.measurements[k] as measuredNine builds it. The type check after each
    // load confirms the pairing.
    const std::vector<Indices> table = {
        { "Length", { "measureLineIndex" }, 13, { 0 } },
        { "Inclination angle", { "measureLineIndex" }, 13, { 0 } },
        { "Line point", { "measureLineIndex" }, 29, { 0 } },
        { "Lines intersection", { "measureFirstLineIndex", "measureSecondLineIndex" }, 25, { 0, 4 } },
        { "Point between two points", { "measureLineFromIndex", "measureLineToIndex" }, 35, { 0, 4 } },
        { "Angle between lines", { "measureLineFromIndex", "measureLineToIndex" }, 17, { 0, 4 } },
        { "Rotation angle", { "measureLineFromIndex", "measureLineToIndex" }, 21, { 0, 4 } },
        { "Endpoint shift in direction",
          { "measureLineFromIndex", "measureLineToIndex", "measureLineReferenceIndex" },
          32,
          { 0, 4, 10 } },
    };
    // Impossible values: negative, INT_MIN, 2^32 both as double and as integer, a fraction, a huge
    // negative double, and a numeric string.
    const std::vector<QVariant> impossible = { QVariant(-1), QVariant(qlonglong(INT_MIN)), QVariant(4294967296.0),
                                               QVariant(qlonglong(1) << 32), QVariant(1.5), QVariant(-1e300),
                                               QVariant(QString("-3")) };
    TSMeasurementList list;
    measuredNine(list);
    for (int k = 0; k < int(table.size()); ++k) {
        TSMeasurement* original = list.measurements[k];
        const Indices& row = table[std::size_t(k)];

        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            ASSERT_TRUE(TSMeasurement::saveMeasurement(out, original));
        }
        {
            QDataStream in(bytes);
            TSMeasurement* m = nullptr;
            // Control: the unedited bytes load as the same type, so the failures below come from
            // the overwritten index.
            ASSERT_TRUE(TSMeasurement::loadMeasurement(in, m)) << row.type;
            EXPECT_EQ(m->getType(), QString(row.type));
            delete m;
        }
        for (int offset : row.offsets) {
            for (qint32 line : { -1, -1000003, INT_MIN }) {
                QByteArray bad = bytes;
                // The block starts blockSize bytes before the end; the index at the row's offset
                // is replaced with a negative value.
                bad.replace(bytes.size() - row.blockSize + offset, 4, le32(line));
                QDataStream in(bad);
                TSMeasurement* m = nullptr;
                EXPECT_FALSE(TSMeasurement::loadMeasurement(in, m)) << row.type << " at " << offset;
                delete m;
            }
        }

        QMap<QString, QVariant> saved;
        ASSERT_TRUE(TSMeasurement::saveMeasurement(saved, original));
        for (const char* key : row.keys) {
            ASSERT_TRUE(saved.contains(key)) << key;
            for (const QVariant& value : impossible) {
                QMap<QString, QVariant> map = saved;
                map[key] = value;
                TSMeasurement* m = nullptr;
                EXPECT_FALSE(TSMeasurement::loadMeasurement(map, m)) << row.type << " " << key << " "
                                                                     << value.toString().toStdString();
                delete m;
            }
            QMap<QString, QVariant> map = saved;
            // A whole, non-negative index given as a qlonglong loads. The refusals therefore
            // depend on the value, not on the key or on the integer type.
            map[key] = QVariant(qlonglong(7));
            TSMeasurement* m = nullptr;
            EXPECT_TRUE(TSMeasurement::loadMeasurement(map, m)) << row.type << " " << key;
            delete m;
        }
    }
}

// 10000 trials from fixed seed 20, so any failure can be reproduced. Each trial overwrites one to
// four random bytes and, one time in four, also truncates. Whatever loads must save again. At
// least one trial must load, so the damage does not always hit the count.
TEST_F(MeasurementPersistence, RandomCorruptionsLoadSafely)
{
    TSMeasurementList list;
    measuredNine(list);
    const QByteArray bytes = streamOf(list);
    std::mt19937 rng(20);
    int loadedTrue = 0;
    for (int trial = 0; trial < 10000; ++trial) {
        QByteArray damaged = bytes;
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[int(rng() % unsigned(damaged.size()))] = char(rng() & 0xff);
        if (rng() % 4 == 0)
            damaged.truncate(int(rng() % unsigned(damaged.size())));
        TSMeasurementList loaded;
        if (loadFromBytes(loaded, damaged)) {
            ++loadedTrue;
            QByteArray again;
            QDataStream out(&again, QIODevice::WriteOnly);
            EXPECT_TRUE(loaded.save(out));
        }
        TSMeasurement* single = nullptr;
        // The same damaged bytes minus the 4-byte count go to the single-measurement loader. Its
        // result is ignored; the loader only has to return.
        QDataStream in(damaged.mid(4));
        TSMeasurement::loadMeasurement(in, single);
        delete single;
    }
    EXPECT_GT(loadedTrue, 0);
}

namespace {

QVariant randomLeaf(std::mt19937& rng)
{
    // 2^32 is divisible by 8, so the eight cases are equally likely. They are: a small int from -3
    // to 3, a multiple of 1/7, a bool, two strings (one a registered type name), a short mixed
    // list, a map with only a name, and an invalid variant.
    switch (rng() % 8) {
    case 0: return QVariant(int(rng() % 7) - 3);
    case 1: return QVariant(double(int(rng() % 2001) - 1000) / 7.0);
    case 2: return QVariant(bool(rng() & 1));
    case 3: return QVariant(QStringLiteral("undefined"));
    case 4: return QVariant(QStringLiteral("Length"));
    case 5: return QVariant(QVariantList{ QVariant(1), QVariant("x") });
    case 6: return QVariant(QVariantMap{ { "name", "n" } });
    default: return QVariant();
    }
}

// Replaces, removes or keeps entries of a saved tree at random, all the way down.
QVariant mutate(const QVariant& v, std::mt19937& rng, int depth = 0)
{
    if (rng() % 12 == 0)
        return randomLeaf(rng);
    if (v.userType() == QMetaType::QVariantMap) {
        QVariantMap map = v.toMap();
        // keys() returns a copy, so removing entries inside the loop does not disturb the
        // iteration.
        for (const QString& key : map.keys()) {
            if (rng() % 10 == 0)
                map.remove(key);
            else
                map[key] = mutate(map.value(key), rng, depth + 1);
        }
        if (rng() % 10 == 0)
            map.insert(QStringLiteral("extra"), randomLeaf(rng));
        return map;
    }
    if (v.userType() == QMetaType::QVariantList) {
        QVariantList list = v.toList();
        for (QVariant& e : list)
            e = mutate(e, rng, depth + 1);
        // The empty check keeps the modulo from dividing by zero.
        if (!list.isEmpty() && rng() % 8 == 0)
            list.removeAt(int(rng() % unsigned(list.size())));
        if (rng() % 8 == 0)
            list.append(randomLeaf(rng));
        return list;
    }
    return v;
}

} // namespace

// 10000 trials from seed 2020. The mutated list and mutated top map go through their loaders, and
// the mutated first entry through the single loader. Results are ignored: these calls only have to
// return.
TEST_F(MeasurementPersistence, RandomVariantTreesLoadSafely)
{
    TSMeasurementList list;
    measuredNine(list);
    TSTemplate tmpl(3);
    tmpl.addConstraint(new TSCLength(0, 1.0, TSC_UNSET));
    tmpl.addConstraint(new TSCRotationAngle(0, 2, 0.1, 1.0, TSCRotationAngle::Positive));
    QVariant top;
    ASSERT_TRUE(saveTemplate(top, tmpl, list, "name", "user", "file"));
    const QVariant measurements = variantOf(list);
    std::mt19937 rng(2020);
    for (int trial = 0; trial < 10000; ++trial) {
        QVariant damagedList = mutate(measurements, rng);
        TSMeasurementList loaded;
        loaded.load(damagedList);

        // value(0) yields an invalid variant for an empty or non-list tree, and toMap of that is
        // an empty map.
        QVariant entry = damagedList.toList().value(0);
        QVariantMap map = entry.toMap();
        TSMeasurement* m = nullptr;
        TSMeasurement::loadMeasurement(map, m);
        delete m;

        QVariant damagedTop = mutate(top, rng);
        TSTemplate t;
        TSMeasurementList l;
        QString name, user, file;
        loadTemplate(damagedTop, t, l, name, user, file);
    }
}

namespace {

// A saved top map with constraints of all six classes and all nine measurements.
QVariant fullTopMap()
{
    // Four lines, so that the constraints below can name indices 0 to 3.
    TSTemplate tmpl(4);
    tmpl.addConstraint(new TSCLength(0, 1.5, TSC_UNSET));
    tmpl.addConstraint(new TSCInclinationAngle(1, -0.5, 0.25));
    tmpl.addConstraint(new TSCEndPointDistance(0, 1, TSC_UNSET, 4));
    tmpl.addConstraint(new TSCEndPointDistanceWithCheck(2, 1, 0.5, 3));
    tmpl.addConstraint(new TSCEndPointShiftInDirection(1, 3, -2, 2, 0.75, false));
    tmpl.addConstraint(new TSCRotationAngle(3, 0, 0.1, TSC_UNSET, TSCRotationAngle::Negative));
    TSMeasurementList list;
    measuredNine(list);
    QVariant top;
    EXPECT_TRUE(saveTemplate(top, tmpl, list, "name", "user", "file"));
    return top;
}

// Loads what the JSON text holds, when it parses; checks that whatever loaded can be
// searched and measured safely.
bool loadJson(const QByteArray& json, bool& parsed)
{
    // Text that does not parse yields a null document. Its variant is invalid, which parsed
    // records.
    QVariant source = QJsonDocument::fromJson(json).toVariant();
    parsed = source.isValid();
    TSTemplate t;
    TSMeasurementList l;
    QString name, user, file;
    const bool ok = loadTemplate(source, t, l, name, user, file);
    // Whatever the load left behind, even after a failure, must have at most 65536 lines, and
    // every constraint's line range must lie within them.
    EXPECT_LE(t.getTemplateLinesNumber(), 65536);
    for (TSConstraint* c : t.getAllConstraints()) {
        EXPECT_GE(c->getMinimumLineIndex(), 0);
        EXPECT_LT(c->getMaximumLineIndex(), t.getTemplateLinesNumber());
    }
    QList<LinePP> segments = allNineSegments();
    TSLinesIndecies match = matchOf({ 0, 3 });
    // The loaded measurements are evaluated on the shared segments. The result is ignored; only
    // the evaluation's return is needed.
    evalLinesSet(segments, match, l);
    return ok;
}

} // namespace

// Stored as JSON text, as users keep it: the tree comes back with whole numbers as
// integers and must load as it was saved.
TEST_F(MeasurementPersistence, TopMapSurvivesJsonText)
{
    const QVariant top = fullTopMap();
    // JSON turns whole doubles into integers. So the two trees are compared by what they load
    // into, not as variants.
    QVariant back = QJsonDocument::fromJson(QJsonDocument::fromVariant(top).toJson()).toVariant();
    TSTemplate saved, loaded;
    TSMeasurementList savedList, loadedList;
    QString name, user, file;
    QVariant original = top;
    ASSERT_TRUE(loadTemplate(original, saved, savedList, name, user, file));
    ASSERT_TRUE(loadTemplate(back, loaded, loadedList, name, user, file));
    EXPECT_EQ(contentOf(loaded), contentOf(saved));
    EXPECT_EQ(variantOf(loadedList), variantOf(savedList));
}

// Truncations, flipped bytes and hostile counts in the JSON text of a saved tree.
TEST_F(MeasurementPersistence, DamagedJsonTextLoadsSafely)
{
    // Compact JSON text of the full top map. Every strict prefix must fail to load.
    const QByteArray json = QJsonDocument::fromVariant(fullTopMap()).toJson(QJsonDocument::Compact);
    bool parsed = false;
    ASSERT_TRUE(loadJson(json, parsed));
    for (int n = 0; n < json.size(); ++n)
        EXPECT_FALSE(loadJson(json.left(n), parsed)) << n;

    std::mt19937 rng(31337);
    const char digits[] = "0123456789-.e";
    int parsedCount = 0;
    // 3000 rounds from seed 31337 with one to three edits each. Half the time a digit becomes
    // another digit, '-', '.' or 'e'; otherwise one bit of the byte is flipped.
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = json;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % unsigned(bad.size()));
            if (rng() % 2 == 0 && std::isdigit(static_cast<unsigned char>(bad.at(at))))
                bad[at] = digits[rng() % (sizeof digits - 1)];
            else
                bad[at] = char(bad.at(at) ^ (1 << (rng() % 8)));
        }
        loadJson(bad, parsed);
        if (parsed)
            ++parsedCount;
    }
    // At least 100 edited texts must still parse, so the loader is really exercised on well-formed
    // but wrong trees.
    EXPECT_GT(parsedCount, 100);

    const QByteArray count = "\"numOfLines\":4";
    ASSERT_TRUE(json.contains(count));
    // Each value still parses, yet must be refused. This includes 4294967297, which would wrap to
    // 1 under a 32-bit conversion, as well as fractions, strings, null and an array.
    for (const char* hostile : { "2000000000", "268435456", "100000000", "\"500000000\"", "-1", "4294967297",
                                 "1e300", "4.5", "null", "[4]" }) {
        QByteArray bad = json;
        bad.replace(count, "\"numOfLines\":" + QByteArray(hostile));
        EXPECT_FALSE(loadJson(bad, parsed)) << hostile;
        EXPECT_TRUE(parsed) << hostile;
    }
}

TEST_F(MeasurementPersistence, TemplateTopMapRoundTrip)
{
    TSTemplate tmpl(3);
    ASSERT_TRUE(tmpl.addConstraint(new TSCLength(2, 1.0, 5.0)));
    ASSERT_TRUE(tmpl.addConstraint(new TSCInclinationAngle(0, TSC_UNSET, 0.5)));
    TSMeasurementList list;
    list.measurements.append(new TSUMLength(2, "len"));
    list.measurements.append(new TSUMRotationAngle(0, 2, "rot"));
    QVariant top;
    ASSERT_TRUE(saveTemplate(top, tmpl, list, "the name", "user 1", "file 2"));
    const QVariantMap map = top.toMap();
    // QVariantMap keeps its keys sorted, hence the alphabetical order.
    EXPECT_EQ(map.keys(), (QStringList{ "fileVersion", "measurements", "name", "template", "userVersion" }));
    EXPECT_EQ(map.value("name").toString(), "the name");
    EXPECT_EQ(map.value("userVersion").toString(), "user 1");
    EXPECT_EQ(map.value("fileVersion").toString(), "file 2");
    EXPECT_EQ(map.value("measurements"), variantOf(list));

    TSTemplate loadedTemplate;
    TSMeasurementList loadedList;
    QString name, user, file;
    ASSERT_TRUE(loadTemplate(top, loadedTemplate, loadedList, name, user, file));
    EXPECT_EQ(name, "the name");
    EXPECT_EQ(user, "user 1");
    EXPECT_EQ(file, "file 2");
    EXPECT_EQ(contentOf(loadedTemplate), contentOf(tmpl));
    EXPECT_EQ(variantOf(loadedList), variantOf(list));
}

// Removing any single top-level key, or passing a non-map, must fail with the template, list,
// name, user and file all left as they were.
TEST_F(MeasurementPersistence, TemplateTopMapFailures)
{
    TSTemplate tmpl(2);
    tmpl.addConstraint(new TSCLength(1, 1.0, 5.0));
    TSMeasurementList list;
    list.measurements.append(new TSUMLength(1, "len"));
    QVariant top;
    ASSERT_TRUE(saveTemplate(top, tmpl, list, "n", "u", "f"));

    // The state each target had before the load: four lines, one constraint, one measurement, name
    // "old".
    auto untouched = [](TSTemplate& t, TSMeasurementList& l, const QString& name) {
        EXPECT_EQ(t.getTemplateLinesNumber(), 4);
        EXPECT_EQ(t.getAllConstraints().size(), 1);
        EXPECT_EQ(l.measurements.size(), 1);
        EXPECT_EQ(name, "old");
    };
    for (const char* key : { "fileVersion", "userVersion", "name", "template", "measurements" }) {
        QVariantMap map = top.toMap();
        map.remove(key);
        QVariant source = map;
        TSTemplate t(4);
        t.addConstraint(new TSCLength(3, 0.0, 1.0));
        TSMeasurementList l;
        l.measurements.append(new TSUMInclinationAngle);
        QString name = "old", user = "old", file = "old";
        EXPECT_FALSE(loadTemplate(source, t, l, name, user, file)) << key;
        untouched(t, l, name);
        EXPECT_EQ(user, "old");
        EXPECT_EQ(file, "old");
    }
    {
        QVariant notMap = QVariantList{ top };
        TSTemplate t(4);
        t.addConstraint(new TSCLength(3, 0.0, 1.0));
        TSMeasurementList l;
        l.measurements.append(new TSUMInclinationAngle);
        QString name = "old", user, file;
        EXPECT_FALSE(loadTemplate(notMap, t, l, name, user, file));
        untouched(t, l, name);
    }
    {
        // An unregistered constraint type fails the load after name, user and file have already
        // been taken from the map. The measurement list keeps its old entry.
        QVariantMap map = top.toMap();
        QVariantMap templateForm = map.value("template").toMap();
        QVariantList constraints = templateForm.value("constraints").toList();
        QVariantMap c = constraints[0].toMap();
        c["constraintType"] = "Not registered";
        constraints[0] = c;
        templateForm["constraints"] = constraints;
        map["template"] = templateForm;
        QVariant source = map;
        TSTemplate t;
        TSMeasurementList l;
        l.measurements.append(new TSUMInclinationAngle);
        QString name = "old", user = "old", file = "old";
        EXPECT_FALSE(loadTemplate(source, t, l, name, user, file));
        EXPECT_EQ(name, "n");
        EXPECT_EQ(user, "u");
        EXPECT_EQ(file, "f");
        ASSERT_EQ(l.measurements.size(), 1);
        EXPECT_EQ(l.measurements[0]->getType(), "Inclination angle");
    }
    // A template is not opened without its measurements: a measurements part that is not a
    // list, or holds a type nobody registered, fails the load.
    QVariantMap unregistered = top.toMap().value("measurements").toList().value(0).toMap();
    ASSERT_TRUE(unregistered.contains("measurementType"));
    unregistered["measurementType"] = "Not registered";
    // A string, a bare map instead of a list, and a list holding an entry with an unregistered
    // type. Each must fail and leave the list empty.
    const QVariant damagedMeasurements[] = { QString("measurements"), unregistered, QVariantList{ unregistered } };
    for (const QVariant& damaged : damagedMeasurements) {
        QVariantMap map = top.toMap();
        map["measurements"] = damaged;
        QVariant source = map;
        TSTemplate t;
        TSMeasurementList l;
        l.measurements.append(new TSUMInclinationAngle);
        QString name, user, file;
        EXPECT_FALSE(loadTemplate(source, t, l, name, user, file)) << damaged.typeName();
        EXPECT_TRUE(l.measurements.isEmpty()) << damaged.typeName();
    }
}

TEST_F(MeasurementPersistence, FailingMeasurementSaveLeavesTheTargetCleared)
{
    // A Length whose type-specific save step fails. clone is overridden so that copies keep the
    // failing type.
    class Unsavable : public TSUMLength
    {
    public:
        TSMeasurement* clone() override { return new Unsavable(*this); }

    protected:
        bool saveConcreteUniform(QMap<QString, QVariant>&) override { return false; }
    };
    TSMeasurementList list;
    list.measurements.append(new TSUMLength);
    list.measurements.append(new Unsavable);
    QVariant v = QString("previous");
    // A failing list save leaves the variant invalid, not "previous". saveTemplate clears its
    // target in the same way.
    EXPECT_FALSE(list.save(v));
    EXPECT_FALSE(v.isValid());
    TSTemplate tmpl(1);
    QVariant top = QString("previous");
    EXPECT_FALSE(saveTemplate(top, tmpl, list, "n", "u", "f"));
    EXPECT_FALSE(top.isValid());
}

// A measurement naming a line before the first saves nothing that its load would
// refuse: neither form writes anything, alone or in a list, and the lists' saves fail.
TEST_F(MeasurementPersistence, MeasurementsNamingANegativeLineAreNotSaved)
{
    // For -1 and INT_MIN, one measurement per line-index argument of each type, 28 in all, owned
    // by the vector.
    std::vector<std::unique_ptr<TSMeasurement>> refused;
    for (int bad : { -1, INT_MIN }) {
        refused.emplace_back(new TSUMLength(bad, "len"));
        refused.emplace_back(new TSUMInclinationAngle(bad, "incl"));
        refused.emplace_back(new TSUMLinePoint(bad, 0.25, "lp"));
        refused.emplace_back(new TSUMLinesIntersection(bad, 0, "cross"));
        refused.emplace_back(new TSUMLinesIntersection(1, bad, "cross"));
        refused.emplace_back(new TSUMPointBetween2Points(bad, 1, true, false, 0.75, "between"));
        refused.emplace_back(new TSUMPointBetween2Points(0, bad, true, false, 0.75, "between"));
        refused.emplace_back(new TSUMAngleBetweenLines(bad, 1, "ab"));
        refused.emplace_back(new TSUMAngleBetweenLines(0, bad, "ab"));
        refused.emplace_back(new TSUMRotationAngle(bad, 0, "rot"));
        refused.emplace_back(new TSUMRotationAngle(1, bad, "rot"));
        refused.emplace_back(new TSUMEndPointShiftInDirection(bad, 1, true, true, 1, true, 0.5, "shift"));
        refused.emplace_back(new TSUMEndPointShiftInDirection(0, bad, true, true, 1, true, 0.5, "shift"));
        refused.emplace_back(new TSUMEndPointShiftInDirection(0, 1, true, true, bad, true, 0.5, "shift"));
    }
    for (const auto& m : refused) {
        SCOPED_TRACE(m->getType().toStdString());
        QMap<QString, QVariant> own{ { "other", 5 } };
        // The member save fails and leaves the map exactly as it was, extra key included.
        EXPECT_FALSE(m->save(own));
        EXPECT_EQ(own, (QMap<QString, QVariant>{ { "other", 5 } }));
        QMap<QString, QVariant> map{ { "other", 5 } };
        EXPECT_FALSE(TSMeasurement::saveMeasurement(map, m.get()));
        // The static save, unlike the member save, empties its target when it fails.
        EXPECT_TRUE(map.isEmpty());

        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        EXPECT_FALSE(m->save(out));
        EXPECT_FALSE(TSMeasurement::saveMeasurement(out, m.get()));
        // Nothing reaches the stream, and its status stays Ok: the refusal happens before any
        // write.
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_EQ(out.status(), QDataStream::Ok);

        TSMeasurementList list;
        list.measurements.append(new TSUMLength(0, "first"));
        list.measurements.append(m->clone());
        QVariant v(QString("previous"));
        EXPECT_FALSE(list.save(v));
        EXPECT_FALSE(v.isValid());
        QByteArray listBytes;
        QDataStream listOut(&listBytes, QIODevice::WriteOnly);
        EXPECT_FALSE(list.save(listOut));
        // Not even the good first entry or the count is written, so the list save checks every
        // entry before writing anything.
        EXPECT_TRUE(listBytes.isEmpty());
        TSTemplate tmpl(1);
        QVariant top(QString("previous"));
        EXPECT_FALSE(saveTemplate(top, tmpl, list, "n", "u", "f"));
        EXPECT_FALSE(top.isValid());
    }
}
