/*
 * Checks that grade entities and their proxies carry the same values, and that edits to a proxy
 * are announced once per transaction. The first test fills an entity of each kind, obtains its
 * proxy from a synchronizer and writes that proxy into a second entity, comparing field by field
 * through the stored keys. The second edits a proxy of the shared synchronizer and counts
 * notifications while kidSpinUntil runs the main event loop. Each test has its own library, but
 * the shared synchronizer outlives it, so its entry is cleared at the end.
 */
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "inputdevice/tests/KIDCardTestSupport.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXCDLGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTarnwickGrade.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/colour/KUTriple.h"

#include <gtest/gtest.h>

namespace {

// The stored keys of the three grade entities that a proxy carries.
const QMap<QString, QStringList>& kidStoredKeys()
{
    // Keyed by entity name, which the test also uses to insert the entities. A stored field that a
    // proxy gains has to be added here, or the round trip will not notice its loss.
    static const QMap<QString, QStringList> keys = {
        {"CDLGrade",
         {"slopeR", "slopeG", "slopeB", "offsetR", "offsetG", "offsetB", "powerR", "powerG", "powerB", "saturation"}},
        {"AlexaLookGrade",
         {"slopeR", "slopeG", "slopeB", "offsetR", "offsetG", "offsetB", "powerR", "powerG", "powerB", "saturation",
          "printerLightsR", "printerLightsG", "printerLightsB", "toneMapChannelCount"}},
        {"TarnwickGrade", {"exposure",         "contrast",      "softContrast",   "whiteBalance",   "tint",
                           "saturation",       "shadowsBlur",   "shadowsSharpen", "shadowsMix",     "highlightBlur",
                           "highlightSharpen", "highlightMix",  "dissolveTime",   "contrast2",      "softContrast2",
                           "shadowsRed2",      "shadowsGreen2", "shadowsBlue2",   "highlightsRed2", "highlightsGreen2",
                           "highlightsBlue2",  "sharpen2",      "haze2"}},
    };
    return keys;
}

} // namespace

// Entity → proxy → new entity keeps every stored field of each kind; the proxy is the same
// object on every request.
TEST(KIDGradeSynchronizer, RoundTripKeepsEveryStoredField)
{
    KXLibraryFixture library;
    const auto synchronizer = std::make_shared<KIDGradeSynchronizer>();
    for (auto it = kidStoredKeys().begin(); it != kidStoredKeys().end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const KXGradeRef grade =
            XMManagedObjectContext::insertNewGradeWithName(library.context.get(), QStringLiteral("look"), it.key());
        ASSERT_TRUE(grade);
        // The uid is what ties a proxy to its entity, so an empty one would make the checks below
        // meaningless.
        ASSERT_FALSE(grade->uid().isEmpty());
        // Each key gets its own value, so two fields swapped on the way would show. CDLGrade runs
        // from 0.25 for slopeR to 1.375 for saturation, and steps of an eighth are exact in
        // binary.
        double value = 0.25;
        for (const QString& key : it.value()) {
            // The channel count is an integer attribute and gets an integer, not a fraction.
            grade->setValueForKey(key == QLatin1String("toneMapChannelCount") ? QVariant(qlonglong(0)) : QVariant(value), key);
            value += 0.125;
        }
        const auto proxy = synchronizer->proxyForGrade(grade);
        ASSERT_TRUE(proxy);
        // Compares addresses: a second proxy with equal values would fail.
        EXPECT_EQ(synchronizer->proxyForGrade(grade), proxy);
        EXPECT_EQ(proxy->name(), QStringLiteral("look"));
        const KXGradeRef copy =
            XMManagedObjectContext::insertNewGradeWithName(library.context.get(), QStringLiteral("copy"), it.key());
        ASSERT_TRUE(KIDGradeSynchronizer::transferProxy(proxy, copy));
        for (const QString& key : it.value())
            EXPECT_NEAR(copy->valueForKey(key).toDouble(), grade->valueForKey(key).toDouble(), 1e-6) << key.toStdString();
        // A proxy is written only into a grade of its own kind.
        const QString other =
            it.key() == QLatin1String("TarnwickGrade") ? QStringLiteral("CDLGrade") : QStringLiteral("TarnwickGrade");
        EXPECT_FALSE(KIDGradeSynchronizer::transferProxy(
            proxy, XMManagedObjectContext::insertNewGradeWithName(library.context.get(), QStringLiteral("x"), other)));
    }
}

// Two edits within one transaction post one notification on the main thread; edits in two
// transactions post two.
TEST(KIDGradeSynchronizer, OneNotificationPerTransaction)
{
    KXLibraryFixture library;
    const auto synchronizer = KIDGradeSynchronizer::sharedSynchronizer();
    const KXGradeRef grade = XMManagedObjectContext::insertNewGradeWithName(library.context.get(), QStringLiteral("t"),
                                                                            QStringLiteral("TarnwickGrade"));
    // The synchronizer returns the common proxy type, while the setters used below belong to this
    // kind.
    const auto proxy = std::dynamic_pointer_cast<KXTarnwickGradeProxy>(synchronizer->proxyForGrade(grade));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(KIDGradeSynchronizer::gradeForProxy(proxy, library.context.get()), grade);
    QList<QVariantMap> posts;
    KPNotificationObservation observation(KXGradeProxyDidChangeNotification, nullptr,
                                          [&](const KPNotification& n) { posts.append(n.userInfo); });
    proxy->setExposure(2);
    proxy->setSaturation(0.5);
    // The condition never holds, so the loop runs for the full 300 ms. This lets a pending post
    // arrive and also ends the transaction, which is what separates the later edits.
    kidSpinUntil([] { return false; }, 300);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].value("gradeUID").toString(), grade->uid());
    proxy->setExposure(3);
    kidSpinUntil([] { return false; }, 300);
    proxy->setContrast(1.5);
    kidSpinUntil([] { return false; }, 300);
    // A total, not a difference: one post for the first two edits and one for each of the two
    // separate ones.
    EXPECT_EQ(posts.size(), 3);
    // The clip values start no transaction.
    proxy->setDefaultExposure(800);
    kidSpinUntil([] { return false; }, 300);
    EXPECT_EQ(posts.size(), 3);
    // The shared synchronizer would otherwise keep an entry for a grade whose library ends with
    // this test.
    synchronizer->setGradeProxy(nullptr, grade->uid());
}
