/*
 * Checks which volumes the list holds, how its two filters combine and which volume stays
 * selected, then how playback priorities become words and how the resource table paints its rows.
 * The list tests share a fixture that drives the controller from outside, by selecting folders,
 * posting mount notifications and setting filters, and then compare the arranged labels in order.
 * Filters and content are independent state: a folder change replaces the content while the
 * filters go on applying. The last two tests need no library.
 */
#include "app/browser/KXVolumePlaybackPriorityValueTransformer.h"
#include "app/browser/KXVolumeVideoResourcesTableView.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "extensions/appkit/KUColorExtensions.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "utilities/timecode/KUValueTransformer.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Projects P (V1, V2) and Q (V3) with a bin in P, and the volumes controller started over them.
struct KXVolumesListTest : public ::testing::Test
{
    // V2 is the offline one of the three, which the filter tests rely on. The bin is selected
    // before the controller starts, so the first content is read with an ordinary folder current
    // rather than a volumes folder.
    KXVolumesListTest()
    {
        v1 = library.insertVolume(QStringLiteral("V1"), QStringLiteral("/media/dit/V1"));
        v2 = library.insertVolume(QStringLiteral("V2"), QStringLiteral("/media/dit/V2"), true);
        v3 = library.insertVolume(QStringLiteral("V3"), QStringLiteral("/media/dit/V3"));
        p = library.insertProject(QStringLiteral("P"), {v1, v2});
        q = library.insertProject(QStringLiteral("Q"), {v3});
        binInP =
            XMManagedObjectContext::insertNewMediaBinWithParent(library.library.context.get(), p, QStringLiteral("Day 1"));
        library.select(binInP);
        controller = std::make_shared<KXVolumesController>(library.library.context, library.selection);
        controller->initSingleton();
    }
    // Gives the labels after filtering and sorting, so comparisons check the order as well as the
    // membership.
    QStringList listed() const { return kxArrangedLabels(*controller->arrayController()); }

    KXVolumesTestLibrary library;
    KXVolumeRef v1, v2, v3;
    KXFolderRef p, q, binInP;
    std::shared_ptr<KXVolumesController> controller;
};

} // namespace

TEST_F(KXVolumesListTest, ContentFollowsTheVolumesFoldersAndEveryMountChange)
{
    // Until a volumes folder is chosen the list holds every volume, the first one selected.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3")}));
    EXPECT_EQ(controller->selectedVolume(), v1);

    // P was made with V1 and V2 only, so Q's V3 drops out of the list.
    library.select(KXVolumesTestLibrary::childOfType(p, KXFolderTypeVolumes));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V1"), QStringLiteral("V2")}));
    EXPECT_EQ(controller->contentProjectInfo(), p->projectInfo());
    // The project's set is followed as it changes.
    const KXVolumeRef v4 = library.insertVolume(QStringLiteral("V0"), QStringLiteral("/media/dit/V0"));
    // The new volume is labelled V0 and so sorts ahead of V1. The list has to change without
    // another folder selection or notification.
    p->projectInfo()->addVolumesObject(v4);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V0"), QStringLiteral("V1"), QStringLiteral("V2")}));

    // The root lists the volumes of the whole library: V0 to V3 makes four, and no project belongs
    // to the content any more.
    library.select(library.fixedFolders.volumesRoot);
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(controller->contentProjectInfo(), nullptr);

    // An ordinary bin changes nothing, not even the project's volumes coming back.
    library.select(binInP);
    EXPECT_EQ(listed().size(), 4);

    // A mount notification reads the content for the current folder whatever it is: here the
    // bin's project.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V0"), QStringLiteral("V1"), QStringLiteral("V2")}));
    // Outside any project it fetches the library's volumes afresh.
    library.insertVolume(QStringLiteral("V5"), QStringLiteral("/media/dit/V5"));
    library.select(library.fixedFolders.jobs);
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    // The four earlier volumes and V5 make five. Selecting the jobs folder alone is not what is
    // checked here; the count is read after the notification.
    EXPECT_EQ(listed().size(), 5);
}

TEST_F(KXVolumesListTest, FiltersStayInForceAcrossContentChanges)
{
    // Both filters are set while all three volumes are listed. The lower-case "v" matches every
    // label, so it is the online filter that removes V2.
    controller->updateVolumesOnlineFilterWithIdentifier(QStringLiteral("Online"));
    QLineEdit field(QStringLiteral("v"));
    controller->updateVolumesSearchPredicate(&field);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V1"), QStringLiteral("V3")}));

    // P holds V1 and V2, and V2 is offline, so V1 alone is left. Had the folder change dropped the
    // filters, both would show.
    library.select(KXVolumesTestLibrary::childOfType(p, KXFolderTypeVolumes));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("V1")});
    library.select(library.fixedFolders.volumesRoot);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V1"), QStringLiteral("V3")}));
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("V1"), QStringLiteral("V3")}));
    // The keys come back with the search first, although the combined predicate joins the online
    // filter first. The comparison depends on this order.
    EXPECT_EQ(controller->filterPredicates().keys(), (QStringList{KXVolumesSearchStringFilter, KXVolumesViewOnlineFilter}));
}

TEST_F(KXVolumesListTest, SearchTextAndOnlineFilter)
{
    // Four volumes join V1 to V3, which gives seven. Dumps and V2 are the offline ones. The mount
    // paths vary in case and in where the searched text sits, and "elsewhere" has it only in the
    // middle of its path.
    library.insertVolume(QStringLiteral("Dumps"), QStringLiteral("/MEDIA/SHUTTLE/Dumps"), true);
    library.insertVolume(QStringLiteral("RAID"), QStringLiteral("/media/shared/RAID"));
    library.insertVolume(QStringLiteral("x/Média/SHx"), QStringLiteral("/mnt/x"));
    library.insertVolume(QStringLiteral("elsewhere"), QStringLiteral("/srv/MEDIA/sh"));
    library.select(library.fixedFolders.volumesRoot);
    ASSERT_EQ(listed().size(), 7);

    const struct
    {
        const char* text;
        const char* online;
        QStringList labels;
    } cases[] = {
        {"zzz", "All", {}},
        // A mount path beginning with the text in any case, or a label containing it (diacritics
        // ignored too); a mount path that only contains it does not count.
        {"/MEDIA/sh", "All", {QStringLiteral("Dumps"), QStringLiteral("RAID"), QStringLiteral("x/Média/SHx")}},
        {"/MEDIA/sh", "Online", {QStringLiteral("RAID"), QStringLiteral("x/Média/SHx")}},
        {"/MEDIA/sh", "Offline", {QStringLiteral("Dumps")}},
        {"/MEDIA/sh", "All", {QStringLiteral("Dumps"), QStringLiteral("RAID"), QStringLiteral("x/Média/SHx")}},
        {"",
         "Online",
         {QStringLiteral("RAID"), QStringLiteral("V1"), QStringLiteral("V3"), QStringLiteral("elsewhere"),
          QStringLiteral("x/Média/SHx")}},
        {"",
         "Something",
         {QStringLiteral("Dumps"), QStringLiteral("RAID"), QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3"),
          QStringLiteral("elsewhere"), QStringLiteral("x/Média/SHx")}},
    };
    // The cases run on one controller, so each sets both filters and none inherits from the one
    // before. For "/MEDIA/sh", Dumps and RAID match by the start of their paths and "x/Média/SHx"
    // by its label; "elsewhere" does not match, because its path starts with "/srv". The expected
    // order puts capitals before small letters, so "elsewhere" follows V3.
    for (const auto& c : cases) {
        controller->updateVolumesOnlineFilterWithIdentifier(QString::fromLatin1(c.online));
        controller->updateVolumesSearchText(QString::fromUtf8(c.text));
        EXPECT_EQ(listed(), c.labels) << c.text << " " << c.online;
        // An empty list must leave no selection behind. A filled list must have one, even straight
        // after the empty first case.
        if (c.labels.isEmpty()) {
            EXPECT_TRUE(controller->arrayController()->selectionIndexes().isEmpty());
            EXPECT_EQ(controller->selectedVolume(), nullptr);
        } else {
            ASSERT_NE(controller->selectedVolume(), nullptr);
        }
    }
    // The last case has an empty text and an identifier that is neither Online nor Offline. Both
    // count as no filter, so the array controller ends with no predicate at all rather than one
    // that accepts everything.
    EXPECT_TRUE(controller->filterPredicates().isEmpty());
    EXPECT_EQ(controller->arrayController()->filterPredicate(), nullptr);
}

TEST_F(KXVolumesListTest, SelectedVolumeFilteredOutSelectsTheFirstRemaining)
{
    library.select(library.fixedFolders.volumesRoot);
    // V2 is chosen because it is offline: the Online filter then removes the selected volume
    // itself, and the selection moves to V1, the first one left.
    controller->arrayController()->setSelectedObjects({kpObjectValue(v2)});
    EXPECT_EQ(controller->selectedVolume(), v2);
    controller->updateVolumesOnlineFilterWithIdentifier(QStringLiteral("Online"));
    EXPECT_EQ(controller->selectedVolume(), v1);
    // A volume still listed stays selected.
    controller->arrayController()->setSelectedObjects({kpObjectValue(v3)});
    // The online filter is still in force, so the list is V1 and V3. The text "V" matches both,
    // and V3 keeps the selection although it is not first.
    controller->updateVolumesSearchText(QStringLiteral("V"));
    EXPECT_EQ(controller->selectedVolume(), v3);
    // Clearing the selection selects the first again.
    controller->arrayController()->setSelectionIndexes({});
    EXPECT_EQ(controller->selectedVolume(), v1);
}

TEST_F(KXVolumesListTest, TypedTextFiltersAsPlainText)
{
    // The label holds quotes, a backslash, a format placeholder, a wildcard and a bracket, all of
    // which mean something in a predicate format. The second volume has similar words without
    // those characters, so it shows up if one of them is dropped or read as a pattern.
    const QString special = QStringLiteral("Card \"7\" \\ 'a' %@ * ) end");
    library.insertVolume(special, QStringLiteral("/media/dit/special"));
    library.insertVolume(QStringLiteral("Card 7 a end"), QStringLiteral("/media/dit/plain"));
    library.select(library.fixedFolders.volumesRoot);
    controller->updateVolumesOnlineFilterWithIdentifier(QStringLiteral("Online"));
    // Each text but the last is a piece of the special label and must find that volume alone. The
    // last would close a quoted string and add a condition that is true for every volume if it
    // were read as predicate syntax; as plain text it occurs in no label, so nothing is listed.
    for (const char* text : {"\"", "\\", "'", "%@", "*", ")", "\"7\" \\ 'a' %@ * )", "') OR (TRUEPREDICATE"}) {
        controller->updateVolumesSearchText(QString::fromLatin1(text));
        ASSERT_NE(controller->arrayController()->filterPredicate(), nullptr) << text;
        const QStringList expected =
            QString::fromLatin1(text).startsWith(QLatin1String("') OR")) ? QStringList{} : QStringList{special};
        EXPECT_EQ(listed(), expected) << text;
    }
}

TEST_F(KXVolumesListTest, CombinedFilterPrintsAsTheJoinedTexts)
{
    controller->updateVolumesSearchText(QStringLiteral("Shuttle A"));
    controller->updateVolumesOnlineFilterWithIdentifier(QStringLiteral("Offline"));
    // The online filter is joined first, then the search text.
    QStringList pieces;
    // The expected predicate is built from the two stored ones as "(online) && (search)" and
    // parsed. Comparing it after parsing means both sides are printed by the same code, so
    // differences in brackets or spacing do not matter.
    for (const QString& name : {KXVolumesViewOnlineFilter, KXVolumesSearchStringFilter})
        pieces.append(QStringLiteral("(%1)").arg(controller->filterPredicates().value(name)->predicateFormat()));
    const KPPredicateRef joined = KPPredicate::predicateWithFormat(pieces.join(QStringLiteral(" && ")));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(controller->arrayController()->filterPredicate()->predicateFormat(), joined->predicateFormat());
    EXPECT_TRUE(controller->arrayController()->filterPredicate()->isEqual(*joined));
    // One filter alone is that filter.
    controller->updateVolumesSearchText(QString());
    EXPECT_EQ(controller->arrayController()->filterPredicate()->predicateFormat(),
              controller->filterPredicates().value(KXVolumesViewOnlineFilter)->predicateFormat());
}

TEST_F(KXVolumesListTest, OnlineFilterIdentifierIsStoredWhateverItIs)
{
    // The identifier is stored even when it filters nothing, as with "Neither", so that the stored
    // value and the predicates are checked separately for each one.
    for (const char* identifier : {"Online", "Offline", "Neither", "All"}) {
        controller->updateVolumesOnlineFilterWithIdentifier(QString::fromLatin1(identifier));
        ASSERT_TRUE(KPUserDefaults::standardUserDefaults().synchronize());
        // A second defaults object is opened on the same path after synchronizing, so the value is
        // read from the file rather than from the shared object's memory.
        KPUserDefaults file(KPUserDefaults::standardUserDefaults().filePath());
        EXPECT_EQ(file.stringForKey(KXVolumesViewOnlineFilter), QLatin1String(identifier));
        EXPECT_EQ(controller->filterPredicates().contains(KXVolumesViewOnlineFilter),
                  QByteArray(identifier) == "Online" || QByteArray(identifier) == "Offline");
    }
}

TEST(KXVolumePlaybackPriorityValueTransformer, PrioritiesAsWords)
{
    const auto transformer =
        KUValueTransformer::valueTransformerForName(QStringLiteral("KXVolumePlaybackPriorityValueTransformer"));
    ASSERT_NE(transformer, nullptr);
    EXPECT_FALSE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->transformedValueClass(), QMetaType::fromType<QString>());
    const struct
    {
        QVariant value;
        QVariant text;
    } cases[] = {
        {QVariant(), QStringLiteral("Unknown")},
        {QVariant(0), QStringLiteral("Don't use")},
        {QVariant(1), QStringLiteral("Low")},
        {QVariant(qint64(2)), QStringLiteral("Medium")},
        {QVariant(3.0), QStringLiteral("High")},
        {QVariant(4), QVariant()},
        {QVariant(-1), QVariant()},
        {QVariant(QStringLiteral("2")), QVariant()},
    };
    // Any numeric type is accepted, so the 64-bit 2 gives Medium and the double 3.0 gives High. A
    // missing value reads Unknown, but numbers outside 0 to 3 and the string "2" give an invalid
    // variant, not a word.
    for (const auto& c : cases)
        EXPECT_EQ(transformer->transformedValue(c.value), c.text) << c.value.toString().toStdString();
}

TEST(KXVolumeVideoResourcesTableView, RowsAlternateFromTheBrighterFirstRow)
{
    // With the headers hidden and the grid off, the rows start at the top of the viewport and
    // touch one another. At a height of 20, row 0 covers y 0 to 19, row 1 covers 20 to 39 and row
    // 2 covers 40 to 59.
    QStandardItemModel model(3, 2);
    KXVolumeVideoResourcesTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    table.horizontalHeader()->hide();
    table.verticalHeader()->setDefaultSectionSize(20);
    table.setShowGrid(false);
    table.resize(200, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage picture = table.viewport()->grab().toImage();
    const QColor background = KXVolumeVideoResourcesTableView::backgroundColor();
    const QColor brighter = KUColorExtensions::colorByChangingBrightness(background, 0.05);
    // If the two colours were alike, the samples below could not tell the rows apart.
    ASSERT_GT(brighter.lightness(), background.lightness());
    // Allows two steps out of 255 in each channel, which leaves room for rounding when the colour
    // is painted and read back.
    const auto near = [](QRgb pixel, const QColor& colour) {
        return std::abs(qRed(pixel) - colour.red()) <= 2 && std::abs(qGreen(pixel) - colour.green()) <= 2 &&
               std::abs(qBlue(pixel) - colour.blue()) <= 2;
    };
    // Three rows of 20 points, then the area below them.
    ASSERT_GT(picture.height(), 90);
    const struct
    {
        int y;
        QColor colour;
    } samples[] = {{1, brighter},    {10, brighter}, {19, brighter},   {21, background},
                   {30, background}, {50, brighter}, {70, background}, {picture.height() - 2, background}};
    // The samples at 19 and 21 lie on either side of the first row boundary. Those at 70 and near
    // the bottom lie below the last row, where the plain background must show instead of a
    // continued pattern. The height check above keeps both inside the picture.
    for (const auto& sample : samples) {
        const QRgb pixel = picture.pixel(100, sample.y);
        EXPECT_TRUE(near(pixel, sample.colour)) << "y " << sample.y << ": " << QColor(pixel).name().toStdString() << " for "
                                                << sample.colour.name().toStdString();
    }
}
