// CDL, extended CDL and S-Log CDL proxies, and the two compound filters.
#include "grading/model/KGCurve.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KIDSLogCDLGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Tallies notifications by key path and ignores the sender and the change. A path that never fires
// stays absent from the map instead of holding zero, so a test can compare the whole map with the
// exact set of expected changes.
class CDLCountingObserver : public KPObject
{
public:
    QMap<QString, int> counts;
    void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override { ++counts[keyPath]; }
};

// Builds a new LUT on each call, so two results hold the same lattice but are different objects.
// The size of 33 is not the 32 that the proxy hands to its filter, which means a resample has to
// happen on the way.
std::shared_ptr<KG3DLUT> cdlLUT()
{
    auto lut = std::make_shared<KGIridasCubeLUT>();
    lut->initWithLutData(kgLattice(33, kgSkewedColour), 33);
    return lut;
}

// 8192 bytes hold 4096 16-bit samples in one channel, all zero but the first. That one sample is
// enough to tell two curves apart, while curves built from the same value have equal bytes in
// separate objects.
std::shared_ptr<KGCurve> cdlCurve(quint16 first)
{
    QByteArray data(8192, '\0');
    reinterpret_cast<quint16*>(data.data())[0] = first;
    return std::make_shared<KGCurve>(data, 1);
}

// Writes straight into the observable dictionary, whose keys are positions in decimal text: -10 is
// stored under "-10". The proxy has to notice the store by observing the dictionary, since none of
// its setters is called.
void cdlStore(KIDAbstractCDLGradeProxy& proxy, qint64 position, const std::shared_ptr<KGLookupTable>& table)
{
    proxy.lookupTables()->setObservableObjectForKey(kpObjectValue(table), QString::number(position));
}

TEST(KIDAbstractCDLGradeProxy, EditedAndEqual)
{
    // These ten values are what a proxy yields without a usable table. Later tests rely on that
    // count: 10 means no LUT data, and 12 means the cube's dimension and data were added.
    const QVariantMap neutral = {{"inputSlopeR", 1.0f},    {"inputSlopeG", 1.0f},  {"inputSlopeB", 1.0f},
                                 {"inputOffsetR", 0.0f},   {"inputOffsetG", 0.0f}, {"inputOffsetB", 0.0f},
                                 {"inputPowerR", 1.0f},    {"inputPowerG", 1.0f},  {"inputPowerB", 1.0f},
                                 {"inputSaturation", 1.0f}};
    EXPECT_EQ(KIDExtendedCDLGradeProxy().filterParameters(), neutral);
    EXPECT_EQ(KIDSLogCDLGradeProxy().filterParameters(), neutral);
    struct Case
    {
        const char* what;
        std::function<void(KIDAbstractCDLGradeProxy&)> change;
        // Kept apart from equalToNew because the two checks follow different rules: a proxy can be
        // edited and still equal a new one.
        bool edited;
        bool equalToNew; // against a new proxy of the same class
    };
    // Equality ignores the order string and allows a small difference in saturation, while
    // isEdited accepts neither. In float, 1.0000001 becomes the next value above 1, about
    // 1.00000012, which already counts as edited but still compares equal; 1.00001 fails both.
    // Triples are more lenient: a slope of 1.000005 is neither edited nor unequal. A table without
    // edits leaves the proxy unedited, yet its presence alone breaks equality.
    const QList<Case> cases = {
        {"a new proxy", [](KIDAbstractCDLGradeProxy&) {}, false, true},
        {"order lut-cdl", [](KIDAbstractCDLGradeProxy& p) { p.setOrderString("lut-cdl"); }, true, true},
        {"saturation 1.0000001", [](KIDAbstractCDLGradeProxy& p) { p.setSaturation(1.0000001f); }, true, true},
        {"saturation 1.00001", [](KIDAbstractCDLGradeProxy& p) { p.setSaturation(1.00001f); }, true, false},
        {"slope within 1e-5", [](KIDAbstractCDLGradeProxy& p) { p.setSlope(KURGBTriple::tripleWithRed(1.000005f, 1, 1)); },
         false, true},
        {"power changed", [](KIDAbstractCDLGradeProxy& p) { p.setPower(KURGBTriple::tripleWithRed(1, 1.2f, 1)); }, true, false},
        {"an edited table", [](KIDAbstractCDLGradeProxy& p) { cdlStore(p, 10, cdlCurve(1)); }, true, false},
        {"an unedited table", [](KIDAbstractCDLGradeProxy& p) { cdlStore(p, -10, std::make_shared<KGCurve>()); }, false, false},
    };
    for (const Case& c : cases)
        for (bool slog : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (slog ? " (S-Log)" : " (extended)"));
            std::shared_ptr<KIDAbstractCDLGradeProxy> proxy, fresh;
            if (slog) {
                proxy = std::make_shared<KIDSLogCDLGradeProxy>();
                fresh = std::make_shared<KIDSLogCDLGradeProxy>();
            } else {
                proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
                fresh = std::make_shared<KIDExtendedCDLGradeProxy>();
            }
            c.change(*proxy);
            EXPECT_EQ(proxy->isEdited(), c.edited);
            EXPECT_EQ(proxy->isEqual(fresh.get()), c.equalToNew);
        }
    // Equal tables by their own equality; the two subclasses never equal each other.
    KIDSLogCDLGradeProxy a, b;
    cdlStore(a, 10, cdlCurve(5));
    cdlStore(b, 10, cdlCurve(5));
    EXPECT_TRUE(a.isEqual(&b));
    KIDExtendedCDLGradeProxy extended;
    EXPECT_FALSE(extended.isEqual(&b));
    EXPECT_FALSE(KIDSLogCDLGradeProxy().isEqual(&extended));
    // The tables at 10 still match, so only the additional key can make the proxies differ. It is
    // stored after 10 but must be listed before it, because the keys come back in ascending order.
    cdlStore(a, -10, cdlCurve(5));
    EXPECT_EQ(a.sortedLookupTableKeys(), (QList<qint64>{-10, 10}));
    EXPECT_FALSE(a.isEqual(&b));
}

TEST(KIDAbstractCDLGradeProxy, NotificationsAndTransactionKeys)
{
    KIDExtendedCDLGradeProxy proxy;
    // The channel properties are views of the CDL values: the first channel stands on offset and
    // the third on slope. A change made through a view must therefore be announced on the value
    // and on both its RGB and ARL forms.
    const QStringList keys = {"offset",          "firstChannelRGB", "firstChannelARL",         "slope",
                              "thirdChannelRGB", "thirdChannelARL", "lookupTables.description"};
    struct Case
    {
        const char* what;
        std::function<void()> change;
        QMap<QString, int> expected;
    };
    // The rows share one proxy and run in order. The first must leave the offset at 0 as well as
    // stay silent: had 9e-6 been stored, the second row would be a step of only 1e-6, smaller than
    // the one that was ignored. A step of 1e-5 from 0 is the smallest change here that must
    // notify, once per dependent key.
    const QList<Case> cases = {
        {"offset within 1e-5", [&] { proxy.setOffset(KURGBTriple::tripleWithRed(0, 0, 9e-6f)); }, {}},
        {"first channel by 1e-5",
         [&] { proxy.setFirstChannelRGB(KURGBTriple::tripleWithRed(0, 0, 1e-5f)); },
         {{"offset", 1}, {"firstChannelRGB", 1}, {"firstChannelARL", 1}}},
        {"third channel",
         [&] { proxy.setThirdChannelRGB(KURGBTriple::tripleWithRed(1.5f, 1, 1)); },
         {{"slope", 1}, {"thirdChannelRGB", 1}, {"thirdChannelARL", 1}}},
        {"a table stored", [&] { cdlStore(proxy, 10, cdlLUT()); }, {{"lookupTables.description", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new observer for each row keeps the counts of earlier changes out of the comparison.
        CDLCountingObserver observer;
        for (const QString& key : keys)
            proxy.addObserver(&observer, key);
        c.change();
        // The proxy outlives this local observer, so every registration is undone before the
        // observer goes out of scope.
        for (const QString& key : keys)
            proxy.removeObserver(&observer, key);
        EXPECT_EQ(observer.counts, c.expected);
    }
    // Checks that the listed paths are contained, not that the sets are equal, so further paths
    // may be added without breaking the test. The curve paths belong to the S-Log subclass alone,
    // as the check on the extended proxy confirms.
    const QSet<QString> paths = KIDSLogCDLGradeProxy().transactionObservableKeyPaths();
    for (const char* path : {"firstChannelRGB", "thirdChannelARL", "saturation", "slope", "offset", "power", "lookupTables",
                             "lookupTables.description", "slogCurve", "slogCurve.toneMapData", "orderString"})
        EXPECT_TRUE(paths.contains(QString::fromLatin1(path))) << path;
    EXPECT_FALSE(proxy.transactionObservableKeyPaths().contains("slogCurve"));
}

TEST(KIDAbstractCDLGradeProxy, ClassValuesOfTheCDLClasses)
{
    // The values are looked up by class name, without an instance, and the part after the dot
    // picks one component of a triple. Both subclasses must answer just as the abstract base does.
    for (const char* className : {"KIDAbstractCDLGradeProxy", "KIDExtendedCDLGradeProxy", "KIDSLogCDLGradeProxy"}) {
        SCOPED_TRACE(className);
        const auto value = [&](const char* path) { return XBGradeProxy::classValueForKeyPath(className, path); };
        EXPECT_FLOAT_EQ(value("maxSecondChannelRGB.green").toFloat(), 2.0f);
        EXPECT_FLOAT_EQ(value("defaultSaturation").toFloat(), 1.0f);
        EXPECT_FLOAT_EQ(value("defaultOffset.red").toFloat(), 0.0f);
        EXPECT_FLOAT_EQ(value("defaultSlope.blue").toFloat(), 1.0f);
        EXPECT_FLOAT_EQ(value("defaultPower.green").toFloat(), 1.0f);
        EXPECT_EQ(value("defaultOrderString").toString(), QStringLiteral("cdl-lut"));
        // A key with no class value yields an invalid QVariant, which differs from a valid zero.
        EXPECT_FALSE(value("minOffset").isValid());
    }
}

TEST(KIDExtendedCDLGradeProxy, TheLUTIsFoundByType)
{
    // Both LUTs have the same contents, so only the identity of their data can show which one the
    // proxy chose.
    const auto at10 = cdlLUT(), atMinus10 = cdlLUT();
    struct Case
    {
        const char* what;
        QList<std::pair<qint64, std::shared_ptr<KGLookupTable>>> tables;
        // Null means that no 3D LUT is found and the parameters must stay at the basic ten.
        std::shared_ptr<KG3DLUT> used;
    };
    // Position 10 is tried before -10, and the first table that is a 3D LUT wins. A curve at 10
    // does not end the search, but it is never used as a cube either.
    const QList<Case> cases = {
        {"none", {}, nullptr},
        {"at 10 and -10", {{10, at10}, {-10, atMinus10}}, at10},
        {"at -10 only", {{-10, atMinus10}}, atMinus10},
        {"a curve at 10 is passed over", {{10, cdlCurve(1)}, {-10, atMinus10}}, atMinus10},
        {"a curve alone", {{10, cdlCurve(1)}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KIDExtendedCDLGradeProxy proxy;
        for (const auto& [position, table] : c.tables)
            cdlStore(proxy, position, table);
        const QVariantMap parameters = proxy.filterParameters();
        if (!c.used) {
            EXPECT_EQ(parameters.size(), 10);
            continue;
        }
        EXPECT_EQ(parameters.size(), 12);
        EXPECT_EQ(parameters.value("inputCubeDimension").toUInt(), 32u);
        const QByteArray cube = parameters.value("inputCubeData").toByteArray();
        // EXPECT_EQ on two const char pointers compares addresses, not bytes. It holds only if the
        // LUT keeps its 32-point resample and returns the same buffer on each call. constData()
        // matters here, since data() could detach a shared QByteArray and change the address.
        EXPECT_EQ(cube.constData(), c.used->lutDataOfSize(32).constData()) << "the resample is shared, not copied";
    }
}

TEST(KIDSLogCDLGradeProxy, CurveAndFilterData)
{
    KIDSLogCDLGradeProxy proxy;
    EXPECT_FALSE(proxy.slogCurve());
    EXPECT_TRUE(proxy.toneMap().isNull());
    // The reset creates the curve and stores it as a lookup table. Its position follows the order
    // string: 10 for the default "cdl-lut", -10 for "lut-cdl".
    proxy.resetCustomSlogCurve();
    const auto reset = proxy.slogCurve();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(proxy.lookupTableAtPosition(10));
    EXPECT_EQ(reset->toneMapChannelCount(), 1);
    EXPECT_EQ(proxy.filterParameters().size(), 10) << "a curve without samples yields no 1D LUT data";

    KIDSLogCDLGradeProxy flipped;
    // The order has to be set before the reset, because the reset reads it to choose the position.
    flipped.setOrderString("lut-cdl");
    flipped.resetCustomSlogCurve();
    EXPECT_TRUE(flipped.lookupTableAtPosition(-10));
    EXPECT_FALSE(flipped.lookupTableAtPosition(10));

    // Entry 0 of the filter data reveals the source: 4095 / 4095 gives 1.0 from the first curve,
    // whereas the second would give 0. Storing -10 before 10 also shows that position decides, not
    // the order of insertion.
    const auto first = cdlCurve(4095), second = cdlCurve(0);
    KIDSLogCDLGradeProxy both;
    cdlStore(both, -10, second);
    cdlStore(both, 10, first);
    EXPECT_EQ(both.slogCurve(), first);
    const QByteArray data = both.filterParameters().value("input1DLUTData").toByteArray();
    ASSERT_EQ(data.size(), 16384);
    EXPECT_EQ(kgEntries(data)[0], 1.0f);

    KIDSLogCDLGradeProxy lutFirst;
    cdlStore(lutFirst, 10, cdlLUT());
    cdlStore(lutFirst, -10, second);
    EXPECT_EQ(lutFirst.slogCurve(), second) << "a 3D LUT at 10 is passed over";
}

// The chain's members in chain order, from its connections.
QStringList chainMembers(const std::shared_ptr<KPFilter>& filter)
{
    // A filter that is not a chain gives an empty list, so the comparison in the test fails
    // without dereferencing a null pointer.
    const auto chain = std::dynamic_pointer_cast<KUFilterChainWrapper>(filter);
    if (!chain)
        return {};
    QStringList order;
    std::shared_ptr<KPFilter> member;
    // The walk starts at the member that receives the chain's input image. If several members
    // export that key, the last one listed is taken.
    for (const auto& e : chain->exportedConnectionForExternalKey("inputImage"))
        member = e->exportingFilter();
    // Follows the connection that leaves the current member until there is none. This needs a
    // chain without a cycle, or the loop would not end; where a member has several outgoing
    // connections, the last one listed wins.
    while (member) {
        order << member->name();
        std::shared_ptr<KPFilter> next;
        for (const auto& connection : chain->filterConnections())
            if (connection->sourceFilter() == member)
                next = connection->targetFilter();
        member = next;
    }
    return order;
}

TEST(KGCompoundFilters, ChainsInBothOrders)
{
    // Passing a map at all, even an empty one, selects the order with the LUT ahead of the CDL;
    // calling with the name alone puts the LUT last.
    const QVariantMap empty;
    const auto plain = KUFilterFactory::filterWithName("KorvaneExtendedCDL");
    const auto flipped = KUFilterFactory::filterWithName("KorvaneExtendedCDL", empty);
    EXPECT_EQ(chainMembers(plain), (QStringList{"KorvaneCDL", "CIColorControls", "Korvane3DLUT"}));
    EXPECT_EQ(chainMembers(flipped), (QStringList{"Korvane3DLUT", "KorvaneCDL", "CIColorControls"}));

    plain->setValueForKey(17, "inputCubeDimension");
    // Core Image's CIColorControls has an inputSaturation of its own, so the checks below pin down
    // that the chain's external key leads to KorvaneCDL.
    plain->setValueForKey(0.25f, "inputSaturation");
    const auto chain = std::dynamic_pointer_cast<KUFilterChainWrapper>(plain);
    for (const auto& e : chain->exportedConnectionForExternalKey("inputCubeDimension"))
        EXPECT_EQ(e->exportingFilter()->valueForKey("inputCubeDimension").toInt(), 17);
    const auto saturation = chain->exportedConnectionForExternalKey("inputSaturation");
    // Stops the test here if nothing is exported, since first() requires a list that is not empty.
    ASSERT_FALSE(saturation.isEmpty());
    EXPECT_EQ(saturation.first()->exportingFilter()->name(), QStringLiteral("KorvaneCDL"));
    EXPECT_FLOAT_EQ(saturation.first()->exportingFilter()->valueForKey("inputSaturation").toFloat(), 0.25f);

    // The S-Log conversion is the filter unit of the build's Filters folder, in its LUT mode.
    const auto slog = KUFilterFactory::filterWithName("KorvaneSLogCDL");
    const auto slogFlipped = KUFilterFactory::filterWithName("KorvaneSLogCDL", empty);
    EXPECT_EQ(chainMembers(slog), (QStringList{"KorvaneCDL", "CIColorControls", "KorvaneSLumbrel"}));
    EXPECT_EQ(chainMembers(slogFlipped), (QStringList{"KorvaneSLumbrel", "KorvaneCDL", "CIColorControls"}));
    for (const auto& filter : {slog, slogFlipped})
        for (const auto& e :
             std::dynamic_pointer_cast<KUFilterChainWrapper>(filter)->exportedConnectionForExternalKey("inputMode"))
            EXPECT_EQ(e->exportingFilter()->valueForKey("inputMode").toInt(), 1);
}

} // namespace

namespace {

TEST(KIDAbstractCDLGradeProxy, LookupTablesArchiveRoundTrip)
{
    KIDExtendedCDLGradeProxy proxy;
    // The order string travels in the same archive as the tables, so a value other than the
    // default is needed to see it restored.
    proxy.setOrderString("lut-cdl");
    auto lut = cdlLUT();
    lut->setName("look.cube");
    auto curve = cdlCurve(77);
    // Edit elements are set separately from the samples, so they are checked separately after the
    // round trip.
    curve->setToneMapEditElements({0.25, 0.5});
    cdlStore(proxy, 10, lut);
    cdlStore(proxy, -10, curve);
    cdlStore(proxy, 5, std::make_shared<KGCurve>());
    const QByteArray archive = proxy.lookupTablesArchive();
    ASSERT_FALSE(archive.isEmpty());

    KIDExtendedCDLGradeProxy back;
    ASSERT_TRUE(back.setLookupTablesArchive(archive));
    EXPECT_TRUE(back.isEqual(&proxy));
    // Checked on its own because isEqual ignores the order string and would pass without it.
    EXPECT_EQ(back.orderString(), QStringLiteral("lut-cdl"));
    // The cast succeeds only if the archive restores the concrete class of each table, not just
    // its data. The new object must also be distinct from the one archived.
    const auto lutBack = std::dynamic_pointer_cast<KGIridasCubeLUT>(back.lookupTableAtPosition(10));
    ASSERT_TRUE(lutBack);
    EXPECT_NE(lutBack, lut);
    EXPECT_EQ(lutBack->name(), QStringLiteral("look.cube"));
    const auto curveBack = std::dynamic_pointer_cast<KGCurve>(back.lookupTableAtPosition(-10));
    ASSERT_TRUE(curveBack);
    EXPECT_EQ(curveBack->toneMapEditElements(), (QVariantList{0.25, 0.5}));
    const auto freshBack = std::dynamic_pointer_cast<KGCurve>(back.lookupTableAtPosition(5));
    ASSERT_TRUE(freshBack);
    EXPECT_FALSE(freshBack->isEdited());

    // One proxy takes all the bad inputs in turn, so anything left behind by a failed load would
    // show up in the checks. The halved archive matters most: it starts with genuine content and
    // breaks off later, yet neither the order nor a single table may be taken from it.
    KIDExtendedCDLGradeProxy untouched;
    for (const QByteArray& bad : {QByteArray("not an archive"), archive.left(archive.size() / 2), QByteArray()}) {
        EXPECT_FALSE(untouched.setLookupTablesArchive(bad));
        EXPECT_EQ(untouched.orderString(), QStringLiteral("cdl-lut"));
        EXPECT_TRUE(untouched.sortedLookupTableKeys().isEmpty());
    }
}

} // namespace
