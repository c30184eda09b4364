/*
 * Checks two things the folder outline shows: the summary line of a folder, with clip count and
 * duration, and the order of folders after a rearrangement. The summary is read by key from
 * folders filled with clips of known length. The sort order is given as a nested tree, and the
 * result is read from the database file, so it must really have been saved.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXFolderDisplay.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

TEST(KXFolderDisplay, SummaryCountsTheClipsBelowAndTheirDuration)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef one = insertNewMediaBinWithParent(c, project, QStringLiteral("One"));
    const KXFolderRef two = insertNewMediaBinWithParent(c, project, QStringLiteral("Two"));
    const KXFolderRef roll = insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("R"));
    const KXFolderRef simple = insertNewFolderWithParent(c, project, QStringLiteral("F"));
    // 300 frames at 24 fps: 12.5 seconds.
    const auto clip = [&](const KXFolderRef& bin) {
        // All clips may share the name "c", as the summary counts objects and not names.
        const KXVideoClipRef made = kxInsertClip(c, QStringLiteral("c"), {bin});
        made->setDuration(300);
        made->setFps(24.0);
    };
    clip(one);
    clip(two);
    clip(two);
    // Reads by key, the way a view bound to the property would; a folder without a summary gives
    // an empty string.
    const auto summary = [](const KXFolderRef& folder) {
        return folder->valueForKey(QStringLiteral("summaryInformationString")).toString();
    };
    // 300 / 24 = 12.5 seconds, shown without the fraction.
    EXPECT_EQ(summary(one), QStringLiteral("1 Clip, 12 sec"));
    EXPECT_TRUE(summary(two).startsWith(QStringLiteral("2 Clips, "))) << summary(two).toStdString();
    // Zero takes the singular "Clip", and an empty duration is spelled "seconds" instead of "sec".
    EXPECT_EQ(summary(roll), QStringLiteral("0 Clip, 0 seconds"));
    EXPECT_EQ(summary(simple), QString());
    // Names the clips as what the summary depends on, so observers of the summary learn of a
    // change to them.
    EXPECT_EQ(one->keyPathsForValuesAffectingValueForKey(QStringLiteral("summaryInformationString")),
              QStringList{QStringLiteral("videoClips")});
}

TEST(KXFolderDisplay, SortOrderOfTheOutlineInOneSave)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef a = insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
    const KXFolderRef b = insertNewFolderWithParent(c, project, QStringLiteral("B"));
    const KXFolderRef s = insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == 'x'"), project);
    const KXFolderRef inner = insertNewMediaBinWithParent(c, b, QStringLiteral("Inner"));
    ASSERT_TRUE(c->save());
    int saves = 0;
    // Registered after the save above, so that one isn't counted. The callback holds the local
    // counter by reference and must be removed before the test ends.
    const KPNotificationCenter::Token token = KPNotificationCenter::defaultCenter().addObserver(
        KPManagedObjectContextDidSaveNotification, nullptr, [&](const KPNotification&) { ++saves; });
    // B moved before A.
    KXFolderSortOrder::updateSortOrderOfModelObjects(c, {{project, {{b, {{inner, {}}}}, {a, {}}, {s, {}}}}});
    KPNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(saves, 1);
    // Each level counts from 0, so B, Inner and P all have 0 and come out by name. S, third below
    // P, gets 2000002, which sorts it behind A and B.
    EXPECT_EQ(
        kxSqlite(library.dataBasePath, QStringLiteral("SELECT ZNAME, ZSORTINDEX FROM ZFOLDER WHERE ZNAME IN ('P', 'A', "
                                                      "'B', 'S', 'Inner') ORDER BY ZSORTINDEX, ZNAME")),
        (QStringList{QStringLiteral("B|0"), QStringLiteral("Inner|0"), QStringLiteral("P|0"), QStringLiteral("A|1"),
                     QStringLiteral("S|2000002")}));
}
