/*
 * Exercises a video clip's cue points end to end: their undoable edits, the notification the clip
 * posts for them, and the observations behind that notification. Each test builds its own library
 * and attaches cue points to a clip. It then edits the cue points and compares a running count
 * with the number of edits the clip should have announced. The undo manager is shared by the whole
 * process, so tests that inspect it empty it first and clear it again afterwards. The last test
 * attaches a real file to a clip to check what the clip reads from disk.
 */
#include "datastore/KDManagedObject.h"
#include "model/KXCuePoint.h"
#include "model/KXSearchableProperty.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Counts the cue-point notifications of one clip.
struct KXCuePointNotifications
{
    explicit KXCuePointNotifications(const KXVideoClipRef& clip)
        : observation(KXVideoClipCuePointPropertyChangedNotification, clip.get(), [this](const KPNotification&) { ++count; })
    {
    }
    // Declared before the observation, so it is set to zero before a notification can arrive and
    // is still alive when the observation is torn down. The callback captures this, so an instance
    // has to stay where it was built.
    int count = 0;
    KPNotificationObservation observation;
};

KXCuePointRef kxCuePoint(KXLibraryFixture& library, const QString& name)
{
    auto cuePoint = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
    cuePoint->setValueForKey(name, QStringLiteral("name")); // the store's setter: no undo registered
    return cuePoint;
}

} // namespace

TEST(KXCuePoint, RenameIsAnnouncedOnceAndUndoable)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    KXCuePointRef cuePoint = kxCuePoint(library, QStringLiteral("Flash"));
    clip->addCuePointsObject(cuePoint);
    // Saved before the undo stack is emptied, so that nothing from the setup is pending when the
    // rename is made.
    ASSERT_TRUE(library.context->save());
    std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
    // Drops whatever the setup registered; the undo below must find the rename on top and nothing
    // beneath it.
    undo->removeAllActions();

    KXCuePointNotifications heard(clip);
    cuePoint->setName(QStringLiteral("Blur"));
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cue Point Name Change"));
    undo->undo();
    EXPECT_EQ(cuePoint->name(), QStringLiteral("Flash"));
    // The undo is an edit like any other and is announced to the clip's observers too.
    EXPECT_EQ(heard.count, 2);
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(cuePoint->name(), QStringLiteral("Blur"));

    cuePoint->setType(3);
    // A fresh edit registers its own action name in place of the rename's.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cue Point Type Change"));
    EXPECT_EQ(cuePoint->typeString(), QStringLiteral("Exposure"));
    // One each for the rename, its undo, its redo and the type change: 1 + 1 + 1 + 1 = 4.
    EXPECT_EQ(heard.count, 4);
    // Other tests use the same manager, and the actions left here refer to objects of this
    // library.
    undo->removeAllActions();
}

TEST(KXCuePoint, ObservationFollowsTheClipsCuePoints)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    KXCuePointRef removed = kxCuePoint(library, QStringLiteral("A"));
    KXCuePointRef attached = kxCuePoint(library, QStringLiteral("B"));
    clip->addCuePointsObject(removed);
    // Starts counting after the first cue point was added, so that addition plays no part in the
    // numbers below.
    KXCuePointNotifications heard(clip);

    // Removed through the accessors: nothing more is heard of it.
    clip->removeCuePointsObject(removed);
    removed->setFramePosition(12);
    EXPECT_EQ(heard.count, 0);
    // The observation ends within the remove call itself; no pending changes have to be processed
    // first.
    EXPECT_EQ(clip->numberOfObservedCuePoints(), 0);

    // Attached through the inverse: observed all the same.
    attached->setVideoClip(clip);
    attached->setFramePosition(5);
    // Only the frame change counts. Attaching the cue point did not post this notification, or the
    // count would be 2.
    EXPECT_EQ(heard.count, 1);

    // Moved to another clip through the inverse: only the new clip hears of it.
    auto other = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    KXCuePointNotifications otherHeard(other);
    attached->setVideoClip(other);
    attached->setChannelIndex(2);
    EXPECT_EQ(heard.count, 1);
    // The one notification is the channel change; the move itself adds none to either clip.
    EXPECT_EQ(otherHeard.count, 1);

    // Deleted: nothing is heard of it, and the observation ends once the delete is processed.
    library.context->deleteObject(attached);
    // Edited between the delete and its processing, when the observation has not been checked as
    // gone but must already be silent.
    attached->setChannelIndex(3);
    EXPECT_EQ(otherHeard.count, 1);
    library.context->processPendingChanges();
    EXPECT_EQ(other->numberOfObservedCuePoints(), 0);
    ASSERT_TRUE(library.context->save());
    // Saving the delete must not bring an observation back.
    EXPECT_EQ(other->numberOfObservedCuePoints(), 0);
}

TEST(KXCuePoint, MergedAndFaultedClipsKeepObservationsInStep)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->addCuePointsObject(kxCuePoint(library, QStringLiteral("A")));
    // The clip needs a permanent ID before another context can look it up in the store.
    ASSERT_TRUE(library.context->save());
    KXCuePointNotifications heard(clip);

    // A cue point inserted by a background save that the main context merges.
    {
        auto background = library.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("cuePoints"));
        // Contexts do not share managed objects, so the background one fetches its own instance of
        // the clip by ID.
        auto there = std::dynamic_pointer_cast<KXVideoClip>(background->existingObjectWithPermanentID(clip->objectID()));
        ASSERT_TRUE(there);
        auto cuePoint = std::dynamic_pointer_cast<KXCuePoint>(
            background->insertNewObjectForEntityForName(QStringLiteral("CuePoint")));
        cuePoint->setVideoClip(there);
        ASSERT_TRUE(background->save());
        library.manager->deregisterManagedObjectContext(background);
    }
    ASSERT_EQ(clip->cuePoints().size(), 2);
    EXPECT_EQ(clip->numberOfObservedCuePoints(), 2);
    for (const KXCuePointRef& cuePoint : clip->cuePoints())
        cuePoint->setFramePosition(7);
    // One for each of the two edits, so the merge itself posted nothing and the merged cue point
    // is observed exactly once.
    EXPECT_EQ(heard.count, 2);

    // A clip that turns into a fault observes nothing until it is loaded again.
    const QList<KXCuePointRef> before = clip->cuePoints();
    // The list taken beforehand keeps the cue points reachable; asking the clip for them would
    // load it again and restore the observations under test.
    library.context->refreshObject(clip, false);
    EXPECT_EQ(clip->numberOfObservedCuePoints(), 0);
    before.first()->setFramePosition(8);
    EXPECT_EQ(heard.count, 2);

    // Loaded again, and refreshed by the merge of a background save that renamed it: cue points
    // it takes through their inverse are observed as before.
    EXPECT_EQ(clip->cuePoints().size(), 2);
    {
        auto background = library.manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("rename"));
        auto there = std::dynamic_pointer_cast<KXVideoClip>(background->existingObjectWithPermanentID(clip->objectID()));
        ASSERT_TRUE(there);
        there->setName(QStringLiteral("Renamed"));
        ASSERT_TRUE(background->save());
        library.manager->deregisterManagedObjectContext(background);
    }
    EXPECT_EQ(clip->name(), QStringLiteral("Renamed"));
    KXCuePointRef attached = kxCuePoint(library, QStringLiteral("C"));
    attached->setVideoClip(clip);
    // The saved "A", the cue point from the background context and "C".
    EXPECT_EQ(clip->numberOfObservedCuePoints(), 3);
    attached->setFramePosition(9);
    EXPECT_EQ(heard.count, 3);
}

TEST(KXCuePoint, SummariesAndTexts)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    EXPECT_EQ(clip->countCuePoints(), QStringLiteral("0 cue points"));
    EXPECT_EQ(clip->cuePointsSummary(), QStringLiteral("0 cue points"));
    KXCuePointRef unnamed = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
    clip->addCuePointsObject(unnamed);
    // An unnamed cue point is counted, but the brackets with names appear only once there is a
    // name to show.
    EXPECT_EQ(clip->cuePointsSummary(), QStringLiteral("1 cue point"));
    clip->addCuePoints({kxCuePoint(library, QStringLiteral("Flash")), kxCuePoint(library, QStringLiteral("Flash"))});
    clip->addCuePointsObject(kxCuePoint(library, QStringLiteral("Blur")));
    const QString summary = clip->cuePointsSummary();
    // One unnamed, two "Flash" and one "Blur" make 4, while each distinct name is listed once.
    // Either order passes, because the order of the names is not fixed.
    EXPECT_TRUE(summary == QStringLiteral("4 cue points (Flash, Blur)") || summary == QStringLiteral("4 cue points (Blur, Flash)"))
        << summary.toStdString();

    unnamed->setFramePosition(42);
    EXPECT_EQ(unnamed->framePositionTCString(), QStringLiteral("42"));
    // Codes 0 to 7 have names; the first code past the end and a negative one give an empty text
    // instead of reading outside the list.
    for (const auto& [code, name] : {std::pair<qint64, const char*>{0, "Mark"}, {7, "Corrupt frame"}, {8, ""}, {-1, ""}}) {
        unnamed->setType(code);
        EXPECT_EQ(unnamed->typeString(), QLatin1String(name)) << code;
    }
    EXPECT_EQ(KXCuePointTypeStrings().valueForKey(QStringLiteral("typeStrings")).toStringList().size(), 8);
    KDUndoManager::sharedManager()->removeAllActions();

    clip->setName(QStringLiteral("A001 C002\tnight"));
    // The space and the tab each turn into an underscore.
    EXPECT_EQ(clip->condensedName(), QStringLiteral("A001_C002_night"));
    // Setting a value for a property the clip does not have is refused, and the next check shows
    // that none is created on the way.
    EXPECT_FALSE(clip->setSearchablePropertyValueForKey(QStringLiteral("x"), QStringLiteral("Episode")));
    EXPECT_TRUE(clip->searchableProperties().isEmpty());
    EXPECT_EQ(clip->ownerGroupString(), QString());
    EXPECT_FALSE(clip->fileModifyDate().isValid());
}

TEST(KXVideoClip, OwnerGroupAndModificationOfThePlayableFile)
{
    KXLibraryFixture library;
    QFile movie(library.folder + QStringLiteral("/A001.mov"));
    // Opening for writing creates the file, which must exist because owner, group and date are
    // read from disk.
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(library.folder);
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setVolume(volume);
    // The leading slash joins this to the mount path, giving the same file as the one created
    // above.
    resource->setRelativePath(QStringLiteral("/A001.mov"));
    resource->setResourceType(1);
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->addResourcesObject(resource);
    const QFileInfo info(movie.fileName());
    EXPECT_EQ(clip->ownerGroupString(), info.owner() + QLatin1Char(':') + info.group());
    EXPECT_EQ(clip->fileModifyDate(), info.lastModified());
    EXPECT_EQ(clip->fastestOnlineVideoResource(), resource);
    QFile::remove(movie.fileName());
    // With the file gone the text is empty, so the earlier answer was not kept.
    EXPECT_EQ(clip->ownerGroupString(), QString());
}
