/*
 * Tests the three-way comparison of variant values and the sorting of variant lists by key path,
 * tie-breakers and direction. The sort tests on maps build rows with item(), hand them to
 * sortedArray with one or more descriptors, and shrink the result to a list of names, so an
 * expected order reads as a row of letters. The last test sorts bare dates instead and changes the
 * time zone of the whole process while it runs.
 */
#include "platform/store/predicates/KPSortDescriptor.h"

#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// An invalid rating or date leaves its key out of the map, so the key path finds nothing there.
// The date sits one level down, under info, which gives the sort a path of two steps.
QVariantMap item(const char* name, const QVariant& rating, const QVariant& date = {})
{
    QVariantMap m{{QStringLiteral("name"), QString::fromUtf8(name)}};
    if (rating.isValid())
        m.insert(QStringLiteral("rating"), rating);
    if (date.isValid())
        m.insert(QStringLiteral("info"), QVariantMap{{QStringLiteral("date"), date}});
    return m;
}

QStringList names(const QVariantList& items)
{
    QStringList out;
    for (const QVariant& v : items)
        out.append(v.toMap().value(QStringLiteral("name")).toString());
    return out;
}

} // namespace

TEST(KPSortDescriptor, StandardComparisonOrdersMissingFirstThenByValue)
{
    EXPECT_EQ(kpCompareValues(QVariant(), kpNull()), 0);
    EXPECT_LT(kpCompareValues(QVariant(), 0), 0);
    EXPECT_LT(kpCompareValues(kpNull(), QStringLiteral("")), 0);
    EXPECT_EQ(kpCompareValues(true, 1), 0);
    EXPECT_LT(kpCompareValues(2, 10.5), 0);
    // Cast to unsigned, -1 has the same bits as the largest 64-bit number and would compare equal;
    // only a comparison by numeric value puts it first.
    EXPECT_LT(kpCompareValues(qlonglong(-1), qulonglong(18446744073709551615ULL)), 0);
    // 2^63 against 2^63 - 1: as doubles both round to 2^63 and would tie, and as signed numbers
    // the first would turn negative.
    EXPECT_GT(kpCompareValues(qulonglong(9223372036854775808ULL), qlonglong(9223372036854775807LL)), 0);
    EXPECT_LT(kpCompareValues(QStringLiteral("B"), QStringLiteral("a")), 0); // UTF-16 order, as compare: does
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc());
    EXPECT_LT(kpCompareValues(t, t.addMSecs(1)), 0);
    EXPECT_EQ(kpCompareValues(t, t.toTimeZone(QTimeZone(3600))), 0);
    EXPECT_EQ(kpCompareValues(QVariantList{1, 2}, QVariantList{1, 2}), 0);
    EXPECT_LT(kpCompareValues(QVariantList{1}, QVariantList{1, 2}), 0);
}

TEST(KPSortDescriptor, SortsByKeyPathWithTieBreakersAndDirection)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    const QVariantList items = {item("c", 3, t), item("a", QVariant(), t.addSecs(60)), item("b", 3, t.addSecs(-60)),
                                item("d", 1), item("e", kpNull(), t)};

    const KPSortDescriptor byRating(QStringLiteral("rating"));
    // Ties keep their input order: a and e have no rating and stay a, e; c and b both have 3 and
    // stay c, b.
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(items, {byRating})), QStringList({"a", "e", "d", "c", "b"}));
    // Reversal turns the comparison, not the finished array, so the tied pairs still read c, b and
    // a, e.
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(items, {byRating.reversedSortDescriptor()})),
              QStringList({"c", "b", "d", "a", "e"}));

    const KPSortDescriptor byDate(QStringLiteral("info.date"));
    // The date decides only within a tie: e (t) goes before a (t + 60), and b (t - 60) before c
    // (t).
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(items, {byRating, byDate})), QStringList({"e", "a", "d", "b", "c"}));
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(items, {byRating.reversedSortDescriptor(), byDate})),
              QStringList({"b", "c", "d", "e", "a"}));
    EXPECT_EQ(KPSortDescriptor::compareObjects(items[0], items[2], {byRating, byDate}), 1);
    EXPECT_EQ(KPSortDescriptor::compareObjects(items[0], items[0], {byRating, byDate}), 0);
    // Without descriptors all rows tie, and the list comes back in its input order.
    EXPECT_EQ(KPSortDescriptor::sortedArray(items, {}), items);
}

TEST(KPSortDescriptor, StringComparisonsAndEquality)
{
    const QVariantList items = {item("file10", 0), item("File2", 0), item("file1", 0)};
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(items, {KPSortDescriptor(QStringLiteral("name"))})),
              QStringList({"File2", "file1", "file10"}));
    // With case ignored but digits still compared one by one, file10 precedes File2, because 1
    // sorts before 2.
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(
                  items, {KPSortDescriptor(QStringLiteral("name"), true, KPSortComparison::CaseInsensitiveCompare)})),
              QStringList({"file1", "file10", "File2"}));
    EXPECT_EQ(names(KPSortDescriptor::sortedArray(
                  items, {KPSortDescriptor(QStringLiteral("name"), true, KPSortComparison::LocalizedStandardCompare)})),
              QStringList({"file1", "File2", "file10"}));

    const KPSortDescriptor a(QStringLiteral("creationDate"));
    EXPECT_EQ(a, KPSortDescriptor(QStringLiteral("creationDate"), true));
    EXPECT_NE(a, a.reversedSortDescriptor());
    EXPECT_EQ(a.reversedSortDescriptor().reversedSortDescriptor(), a);
    EXPECT_NE(a, KPSortDescriptor(QStringLiteral("creationDate"), true, KPSortComparison::CaseInsensitiveCompare));
    EXPECT_EQ(a.selectorName(), QStringLiteral("compare:"));
}

// Local dates sort by their instants, also on the days the clocks change: in Berlin the wall
// times of 27 October 2024 02:00-03:00 come twice and those of 31 March 02:00-03:00 never.
TEST(KPSortDescriptor, LocalDatesSortByInstantAcrossClockChanges)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVariantList dates;
    // Each span of eight hours from 22:00 UTC contains the change at 01:00 UTC. Prepending leaves
    // the dates latest first, so the sort has real work to do.
    for (const QDateTime& start :
         {QDateTime(QDate(2024, 10, 26), QTime(22, 0), Qt::UTC), QDateTime(QDate(2024, 3, 30), QTime(22, 0), Qt::UTC)})
        for (int minutes = 0; minutes < 8 * 60; minutes += 7)
            dates.prepend(QDateTime::fromMSecsSinceEpoch(start.addSecs(60 * minutes).toMSecsSinceEpoch()));
    // An empty key path compares the list's elements themselves.
    const QVariantList sorted = KPSortDescriptor::sortedArray(dates, {KPSortDescriptor(QString(), true)});
    QList<qint64> instants;
    for (const QVariant& date : sorted)
        instants.append(date.toDateTime().toMSecsSinceEpoch());
    EXPECT_TRUE(std::is_sorted(instants.begin(), instants.end()));
    EXPECT_EQ(sorted.size(), dates.size());
    // An unset TZ and an empty one both read as empty here, and both are restored by removing the
    // variable.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}
