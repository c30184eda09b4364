/*
 * Checks how smart folder rules with named days, such as today, turn into date bounds and which
 * versions they then select. Expected bounds come from the date command, so they do not rest on
 * the date arithmetic under test. A test pins the zone before it sets the current date or builds a
 * library, then compares predicates or the captions of dated clips. The zone and the providers are
 * process-wide, so the destructors of the helper structs reset them; the zone is declared first
 * and therefore goes last.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSmartFolderRules.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <ctime>
#include <gtest/gtest.h>

namespace {

const QString kxToday = QStringLiteral("com.korvane.simpleDatePicker.value.today");

// The local time zone pinned while it lives.
struct KXPinnedZone
{
    explicit KXPinnedZone(const char* zone) : previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~KXPinnedZone()
    {
        // An unset variable reads as an empty array, so it is restored by removing it: an empty TZ
        // left behind would select UTC instead of the system's zone.
        if (previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
        // kxSetToday has no cleanup of its own and relies on this reset, so call it only while a
        // pinned zone is alive.
        KXSmartFolderVideoVersions::setCurrentDateProvider(nullptr);
    }
    QByteArray previous;
};

// Seconds since 1970 of a local wall time, as coreutils' date computes them in the zone.
qint64 kxDateSeconds(const char* zone, const QString& wallTime)
{
    QProcess date;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The zone goes to the child process alone, so the result does not depend on the pinned one.
    // For Europe/Berlin, "2024-06-10 00:00" is 22:00 UTC of the day before, which gives
    // 1717970400. Output that is not a number gives 0.
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    date.setProcessEnvironment(environment);
    date.start(QStringLiteral("date"), {QStringLiteral("-d"), wallTime, QStringLiteral("+%s")});
    date.waitForFinished(30000);
    return date.readAllStandardOutput().trimmed().toLongLong();
}

void kxSetToday(const char* zone, const QString& wallTime)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kxDateSeconds(zone, wallTime));
    // The date is captured by value, so the clock stands still at that moment until another
    // provider is set.
    KXSmartFolderVideoVersions::setCurrentDateProvider([now] { return now; });
}

// The constant of a comparison's right side, in seconds since 1970.
qint64 kxBound(const KPPredicateRef& predicate)
{
    // Works only on a single comparison with a constant date on its right; a compound predicate
    // has to be taken apart first.
    return predicate->asComparison()->rightExpression()->constantValue().toDateTime().toSecsSinceEpoch();
}

struct KXSmartLibrary
{
    KXSmartLibrary()
    {
        KXSmartFolderVideoVersions::install();
        kxInsertFixedFolders(context());
        project = XMManagedObjectContext::insertNewProjectWithName(context(), QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(context(), project, QStringLiteral("Day"));
    }
    // This body runs before the members are destroyed, so the provider is gone by the time the
    // fixture and its context are torn down.
    ~KXSmartLibrary() { KXSmartFolderInfo::setVersionsProvider(nullptr); }
    KDManagedObjectContext* context() const { return library.context.get(); }
    KXVersionRef clipCreatedAt(const QString& name, const QDateTime& created)
    {
        // One bin means one version, which is why first() below is valid and why each clip adds a
        // single caption to the results.
        const KXVideoClipRef clip = kxInsertClip(context(), name, {bin});
        clip->setCreationDate(created);
        clip->versions().first()->setCaption(name);
        return clip->versions().first();
    }
    QStringList captions(const QString& rule)
    {
        // Each call adds another smart folder to the project, so a rule is evaluated by a new
        // folder and not from the cached versions of an earlier call. The sort below makes the
        // expected lists independent of fetch order.
        const KXFolderRef smart =
            XMManagedObjectContext::insertNewSmartFolderWithTitle(context(), QStringLiteral("S"), rule, project);
        QStringList out;
        for (const KXVersionRef& version : smart->smartFolderInfo()->versions())
            out.append(version->caption());
        out.sort();
        return out;
    }
    KXLibraryFixture library;
    KXFolderRef project;
    KXFolderRef bin;
};

} // namespace

TEST(KXSmartFolderRules, RegisteredTodayTakesTheWholeLocalDayAndNothingOfTheNext)
{
    const struct
    {
        const char* zone;
        const char* now;
        const char* dayStart;
        const char* nextDayStart;
        const char* inside;  // the day's last hour, local time
        const char* outside; // the next day's first hour
    } days[] = {
        {"Europe/Berlin", "2024-06-10 12:00", "2024-06-10 00:00", "2024-06-11 00:00", "2024-06-10 23:30", "2024-06-11 00:30"},
        // 23 hours: the old 86,399 seconds took the next day's first hour.
        {"Europe/Berlin", "2024-03-31 12:00", "2024-03-31 00:00", "2024-04-01 00:00", "2024-03-31 23:30", "2024-04-01 00:30"},
        // 25 hours: the old range missed the day's last hour.
        {"Europe/Berlin", "2024-10-27 12:00", "2024-10-27 00:00", "2024-10-28 00:00", "2024-10-27 23:30", "2024-10-28 00:30"},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.now);
        KXPinnedZone zone(d.zone);
        kxSetToday(d.zone, QString::fromLatin1(d.now));
        KXSmartLibrary library;
        // The two bounds are 86,400 seconds apart in June, 82,800 on March 31 and 90,000 on
        // October 27, so a fixed day length cannot satisfy all three rows.
        const qint64 start = kxDateSeconds(d.zone, QString::fromLatin1(d.dayStart));
        const qint64 next = kxDateSeconds(d.zone, QString::fromLatin1(d.nextDayStart));
        library.clipCreatedAt(QStringLiteral("a-start"), QDateTime::fromSecsSinceEpoch(start));
        // Half a second before midnight is 23:59:59.500: it would be lost if the range ended at
        // the last whole second. Together with the clip at exactly next, it pins the upper bound
        // to midnight itself, excluded.
        library.clipCreatedAt(QStringLiteral("b-last-half-second"), QDateTime::fromMSecsSinceEpoch(next * 1000 - 500));
        library.clipCreatedAt(QStringLiteral("c-last-hour"),
                              QDateTime::fromSecsSinceEpoch(kxDateSeconds(d.zone, QString::fromLatin1(d.inside))));
        library.clipCreatedAt(QStringLiteral("d-next-start"), QDateTime::fromSecsSinceEpoch(next));
        library.clipCreatedAt(QStringLiteral("e-next-hour"),
                              QDateTime::fromSecsSinceEpoch(kxDateSeconds(d.zone, QString::fromLatin1(d.outside))));
        // One second before the start must stay out while "a-start" stays in, so the lower bound
        // is included.
        library.clipCreatedAt(QStringLiteral("f-day-before"), QDateTime::fromSecsSinceEpoch(start - 1));
        EXPECT_EQ(
            library.captions(QStringLiteral("videoClip.creationDate MATCHES \"%1\"").arg(kxToday)),
            (QStringList{QStringLiteral("a-start"), QStringLiteral("b-last-half-second"), QStringLiteral("c-last-hour")}));
    }
}

TEST(KXSmartFolderRules, RelativeDaysCrossMonthsAndLeapYears)
{
    const char* zone = "Europe/Berlin";
    KXPinnedZone pinned(zone);
    const struct
    {
        const char* now;
        const char* identifier;
        const char* expectedStart;
    } cases[] = {
        {"2023-03-01 09:00", "com.korvane.simpleDatePicker.value.yesterday", "2023-02-28 00:00"},
        {"2023-03-03 09:00", "com.korvane.simpleDatePicker.value.oneWeekAgo", "2023-02-24 00:00"},
        {"2024-03-03 09:00", "com.korvane.simpleDatePicker.value.oneWeekAgo", "2024-02-25 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        kxSetToday(zone, QString::fromLatin1(c.now));
        const qint64 expected = kxDateSeconds(zone, QString::fromLatin1(c.expectedStart));
        // A week before March 3 is February 24 in 2023 but February 25 in 2024, which has a
        // February 29. BEGINSWITH becomes a strict "greater than" the day's start and ENDSWITH a
        // strict "less than" the same moment, so a date equal to the bound matches neither.
        const KPPredicateRef after = KXSmartFolderVideoVersions::replaceSimpleDatePicker(KPPredicate::predicateWithFormat(
            QStringLiteral("creationDate BEGINSWITH %@"), {QString::fromLatin1(c.identifier)}));
        EXPECT_EQ(after->asComparison()->predicateOperatorType(), KPPredicateOperatorType::GreaterThan);
        EXPECT_EQ(kxBound(after), expected);
        const KPPredicateRef before = KXSmartFolderVideoVersions::replaceSimpleDatePicker(KPPredicate::predicateWithFormat(
            QStringLiteral("creationDate ENDSWITH %@"), {QString::fromLatin1(c.identifier)}));
        EXPECT_EQ(before->asComparison()->predicateOperatorType(), KPPredicateOperatorType::LessThan);
        EXPECT_EQ(kxBound(before), expected);
    }
}

TEST(KXSmartFolderRules, OtherPartsOfTheRuleStayAsTheyAre)
{
    KXPinnedZone pinned("Europe/Berlin");
    kxSetToday("Europe/Berlin", QStringLiteral("2024-06-10 12:00"));
    const KPPredicateRef name = KPPredicate::predicateWithFormat(QStringLiteral("caption == 'A'"));
    const KPPredicateRef rule =
        KPPredicate::predicateWithFormat(QStringLiteral("videoClip.creationDate MATCHES %@ AND caption == 'A'"), {kxToday});
    const KPPredicateRef replaced = KXSmartFolderVideoVersions::replaceSimpleDatePicker(rule);
    // The shape is asserted rather than expected because the lines below dereference the compound
    // and index its parts.
    ASSERT_TRUE(replaced->asCompound());
    EXPECT_EQ(replaced->asCompound()->compoundPredicateType(), KPCompoundPredicateType::And);
    ASSERT_EQ(replaced->asCompound()->subpredicates().size(), 2);
    EXPECT_TRUE(replaced->asCompound()->subpredicates()[1]->isEqual(*name));
    EXPECT_FALSE(replaced->asCompound()->subpredicates()[0]->isEqual(*rule->asCompound()->subpredicates()[0]));
    // Three near misses come back equal to their input: a picker identifier that names no relative
    // day, today under an operator other than the three replaced ones, and a replaced operator on
    // ordinary text.
    for (const QString& unchanged :
         {QStringLiteral("creationDate MATCHES \"com.korvane.simpleDatePicker.value.specificDate\""),
          QStringLiteral("creationDate == \"com.korvane.simpleDatePicker.value.today\""),
          QStringLiteral("caption BEGINSWITH 'A'")}) {
        const KPPredicateRef predicate = KPPredicate::predicateWithFormat(unchanged);
        EXPECT_TRUE(KXSmartFolderVideoVersions::replaceSimpleDatePicker(predicate)->isEqual(*predicate))
            << unchanged.toStdString();
    }
}

TEST(KXSmartFolderRules, CandidatesAreTheProjectsVersions)
{
    KXPinnedZone pinned("Europe/Berlin");
    KXSmartLibrary library;
    library.clipCreatedAt(QStringLiteral("A"), QDateTime::currentDateTime());
    library.clipCreatedAt(QStringLiteral("B"), QDateTime::currentDateTime());
    // A rule-less smart folder shows the project's versions.
    const KXFolderRef all = XMManagedObjectContext::insertNewSmartFolderWithTitle(library.context(), QStringLiteral("All"),
                                                                                  QString(), library.project);
    EXPECT_EQ(all->smartFolderInfo()->versions().size(), 2);
    EXPECT_EQ(library.captions(QStringLiteral("caption == 'B'")), QStringList{QStringLiteral("B")});
    // A rule that does not parse leaves the candidates unfiltered and says so once.
    auto appender = std::make_shared<KXCollectingAppender>();
    // The appender runs around this one evaluation only, so the exact one-element list below also
    // shows that the message is not repeated.
    appender->start();
    EXPECT_EQ(library.captions(QStringLiteral("caption ==== (")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    appender->stop();
    EXPECT_EQ(appender->messagesUpToLevel(0),
              QStringList{QStringLiteral("Could not find videoVersions for smart folder filterPredicate caption ==== (")});
    // Without a project there are no candidates.
    auto orphan = std::dynamic_pointer_cast<KXSmartFolderInfo>(
        library.context()->insertNewObjectForEntityForName(QStringLiteral("SmartFolderInfo")));
    EXPECT_TRUE(orphan->versions().isEmpty());
}

TEST(KXSmartFolderRules, RegisteredTodayShowsTheNewDayOnceTheClockPassesMidnight)
{
    const char* zone = "Europe/Berlin";
    KXPinnedZone pinned(zone);
    KPTestClock clock;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kxDateSeconds(zone, QStringLiteral("2024-06-10 23:59")));
    const double origin = clock.now();
    // The current date is derived from the test clock, so one advance moves both the date and
    // whatever is timed by that clock. The clock is held by reference and must outlive the
    // library, whose rules ask for the date.
    KXSmartFolderVideoVersions::setCurrentDateProvider(
        [&clock, start, origin] { return start.addMSecs(qint64((clock.now() - origin) * 1000)); });
    KXSmartLibrary library;
    library.clipCreatedAt(QStringLiteral("monday"), start);
    // 120 seconds after 23:59 is 00:01 on June 11, so each clip belongs to a different day and
    // just one can match at a time.
    library.clipCreatedAt(QStringLiteral("tuesday"), start.addSecs(120));
    const KXFolderRef smart = XMManagedObjectContext::insertNewSmartFolderWithTitle(
        library.context(), QStringLiteral("Today"), QStringLiteral("videoClip.creationDate MATCHES \"%1\"").arg(kxToday),
        library.project);
    // Asks the same folder every time, unlike the library's captions(), which inserts a new one;
    // only this way can a stale cache show up.
    const auto captions = [&] {
        QStringList out;
        for (const KXVersionRef& version : smart->versions())
            out.append(version->caption());
        return out;
    };
    KXSmartFolderVideoVersions::scheduleMidnightRefresh([&] { return library.context(); });
    // This first read fills the cache while the date is still June 10, a minute before midnight.
    EXPECT_EQ(captions(), QStringList{QStringLiteral("monday")});
    // At 23:59:59 the cache must still be there, so the refresh does not come early.
    clock.advance(59.0);
    EXPECT_TRUE(smart->hasCachedVersions());
    EXPECT_EQ(captions(), QStringList{QStringLiteral("monday")});
    // The last second reaches midnight. The later clip shows although its time, 00:01, is still
    // ahead of the clock, because today covers the whole day.
    clock.advance(1.0);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("tuesday")});
    // The scheduled refresh holds a callback that refers to the local library, so it has to be
    // stopped before the library goes out of scope.
    KXSmartFolderVideoVersions::stopMidnightRefresh();
}
