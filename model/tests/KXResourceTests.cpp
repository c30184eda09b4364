/*
 * Checks how file resources decide whether they are present and playable, which one a clip plays,
 * and what their owners report about them. The fixture writes a small card folder next to a
 * temporary library, and volumes in the library are mounted on it. A movie's location is the
 * volume's mount path followed by the resource's relative path, so a change to either has to
 * change the answers. The tests go from single resources through the choice of the primary one to
 * the summary strings of clips and residuals.
 */
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXHashInfo.h"
#include "model/KXResidual.h"
#include "model/KXTape.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A card folder with frames 100 to 199 (the last deleted), a movie and a dangling link.
class KXResourceFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        card = library.folder + QStringLiteral("/CARD");
        QDir().mkpath(card + QStringLiteral("/DCIM/A001"));
        // Writes 99 files, 100 to 198, while the sequence path names 100 to 199, so the hundredth
        // frame is missing. Numbers are padded to seven digits: frame 100 becomes
        // A001_0000100.dng.
        for (int frame = 100; frame <= 198; ++frame) {
            QFile f(card + QStringLiteral("/DCIM/A001/A001_%1.dng").arg(frame, 7, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QFile movie(card + QStringLiteral("/DCIM/B001.mov"));
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        // The length is given because the data starts with zero bytes, where a plain string would
        // end. The literal is split because the f that follows is a hex digit and would otherwise
        // be read as part of the \x escape.
        movie.write("\0\0\0\x14" "ftypqt  ", 12);
        movie.close();
        // The first argument is the target, which is never created; the second is the link itself.
        ASSERT_TRUE(QFile::link(card + QStringLiteral("/gone.mov"), card + QStringLiteral("/DCIM/L001.mov")));
    }
    // Each call inserts another volume, even for the same mount path. An empty priority means
    // unset, which the tests below tell apart from 0.
    KXVolumeRef volume(std::optional<qint64> priority, bool offline = false)
    {
        auto v = library.insert<KXVolume>(QStringLiteral("Volume"));
        v->setMountPath(card);
        v->setLabel(QStringLiteral("CARD"));
        v->setIsOffline(offline);
        v->setPlaybackPriority(priority);
        return v;
    }
    // Resource type 0 marks a numbered sequence, 1 a single file.
    KXVideoResourceRef resource(const KXVolumeRef& v, const QString& relative, bool sequence)
    {
        auto r = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        r->setVolume(v);
        r->setRelativePath(relative);
        r->setResourceType(sequence ? 0 : 1);
        return r;
    }

    // Constructed before SetUp runs, which builds the card inside this library's folder. The card
    // is therefore removed together with the library.
    KXLibraryFixture library;
    QString card;
};

// The name holds the prefix, the first and last frame, and one # for each digit of the frame
// number, here seven.
const QString kKXSequencePath = QStringLiteral("/DCIM/A001/A001_100-199#######.dng");

} // namespace

TEST_F(KXResourceFolder, ExistenceMissingAndPlayable)
{
    struct Case
    {
        const char* name;
        QString relative;
        bool sequence;
        std::optional<qint64> priority;
        bool offline;
        bool exists, onlineAndNotMissing, missing, playable;
        const char* state;
    };
    // The checks answer different questions. Both sequences count as online and not missing
    // although existsInFilesystem is false, for a lost frame in one row and an offline volume in
    // the other. The offline one is not called missing either. For the movie, priority 0 on the
    // volume prevents playback, while an unset priority allows it. A link counts as existing even
    // when its target is gone.
    const Case cases[] = {
        {"sequence, last frame gone", kKXSequencePath, true, std::nullopt, false, false, true, true, false, "Missing"},
        {"sequence offline", kKXSequencePath, true, std::nullopt, true, false, true, false, false, "Offline"},
        {"movie, priority unset", QStringLiteral("/DCIM/B001.mov"), false, std::nullopt, false, true, true, false, true, "Online"},
        {"movie, priority 0", QStringLiteral("/DCIM/B001.mov"), false, 0, false, true, true, false, false, "Online"},
        {"movie, priority 5", QStringLiteral("/DCIM/B001.mov"), false, 5, false, true, true, false, true, "Online"},
        {"dangling link", QStringLiteral("/DCIM/L001.mov"), false, std::nullopt, false, true, true, false, true, "Online"},
        {"no file", QStringLiteral("/DCIM/C001.mov"), false, std::nullopt, false, false, false, true, false, "Missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own volume and resource, so no answer can come from an earlier row.
        KXVideoResourceRef r = resource(volume(c.priority, c.offline), c.relative, c.sequence);
        EXPECT_EQ(r->existsInFilesystem(), c.exists);
        EXPECT_EQ(r->isOnlineAndNotMissing(), c.onlineAndNotMissing);
        EXPECT_EQ(r->isMissing(), c.missing);
        EXPECT_EQ(r->isPlayable(), c.playable);
        EXPECT_EQ(r->onlineOfflineString(), QLatin1String(c.state));
        // Access by key must agree with the direct call.
        EXPECT_EQ(r->valueForKey(QStringLiteral("isPlayable")).toBool(), c.playable);
    }
}

TEST_F(KXResourceFolder, SequencePathsAndNames)
{
    KXVideoResourceRef r = resource(volume(std::nullopt), kKXSequencePath, true);
    // Index 0 is the first frame of the range, so it gives frame 100 and not frame 0.
    EXPECT_EQ(r->absoluteFilePathAtIndex(0), card + QStringLiteral("/DCIM/A001/A001_0000100.dng"));
    // Taken from the path and not from the disk: 199 - 100 + 1 = 100, although only 99 files were
    // written.
    EXPECT_EQ(r->numberOfFiles(), 100);
    EXPECT_EQ(r->numberOfDigits(), 7);
    EXPECT_EQ(r->startFrame(), 100);
    EXPECT_EQ(r->endFrameInclusive(), 199);
    EXPECT_EQ(r->shortPrefix(), QStringLiteral("A001_"));
    EXPECT_EQ(r->volumeRelativePath(), QStringLiteral("/DCIM/A001"));
    EXPECT_EQ(r->shortIdentifier(), QStringLiteral("A001_100-199#######.dng"));
    EXPECT_EQ(r->allFilePathURLs().size(), 100);
    // A sequence has no single file path, and a movie has no path by index. Each gives a null
    // string for the call that does not fit it.
    EXPECT_TRUE(r->absoluteFilePath().isNull());
    EXPECT_EQ(r->keyPathsForValuesAffectingValueForKey(QStringLiteral("shortIdentifier")),
              QStringList({QStringLiteral("relativePath"), QStringLiteral("fileSequence")}));
    // With nothing before the frame numbers, the prefix is empty.
    KXVideoResourceRef numbersOnly = resource(volume(std::nullopt), QStringLiteral("/DCIM/1-9#.dpx"), true);
    EXPECT_EQ(numbersOnly->shortPrefix(), QString());
    KXVideoResourceRef movie = resource(volume(std::nullopt), QStringLiteral("/DCIM/B001.mov"), false);
    EXPECT_EQ(movie->absoluteFilePath(), card + QStringLiteral("/DCIM/B001.mov"));
    EXPECT_TRUE(movie->absoluteFilePathAtIndex(0).isNull());
    EXPECT_EQ(movie->fileName(), QStringLiteral("B001"));
    EXPECT_EQ(movie->numberOfFiles(), 1);
}

TEST_F(KXResourceFolder, PrimaryOnlineResourceByPriorityAndAge)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> first, second; // priorities of the older and the newer resource
        int expected;                         // 0 none, 1 older, 2 newer
    };
    // The best resource is picked first and its priority is tested afterwards. In the fourth row
    // the newer one, on priority 0, beats the older one without a priority and is then refused;
    // the older one is not tried in its place, so the answer is none. In the first row neither
    // priority is set, and the newer one is accepted.
    const Case cases[] = {
        {"equal unset: the newer", std::nullopt, std::nullopt, 2},
        {"higher older wins", 5, std::nullopt, 1},
        {"higher newer wins", std::nullopt, 5, 2},
        {"winner on priority 0: none", std::nullopt, 0, 0},
        {"negative never first", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        KXVideoResourceRef older = resource(volume(c.first), QStringLiteral("/DCIM/B001.mov"), false);
        KXVideoResourceRef newer = resource(volume(c.second), QStringLiteral("/DCIM/B001.mov"), false);
        newer->setCreationDate(older->creationDate()); // the same millisecond: insertion order decides
        // Added in the reverse of their age, so that the order of adding cannot be mistaken for
        // the order of age.
        clip->addResourcesObject(newer);
        clip->addResourcesObject(older);
        const KXVideoResourceRef expected = c.expected == 0 ? nullptr : (c.expected == 1 ? older : newer);
        EXPECT_EQ(clip->primaryOnlineResource(), expected);
    }
    // A missing or offline resource is never chosen.
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // Both have priority 9 and would beat the present movie with its 1 if priority alone decided.
    clip->addResourcesObject(resource(volume(9), QStringLiteral("/DCIM/C001.mov"), false));
    clip->addResourcesObject(resource(volume(9, true), QStringLiteral("/DCIM/C001.mov"), false));
    KXVideoResourceRef present = resource(volume(1), QStringLiteral("/DCIM/B001.mov"), false);
    clip->addResourcesObject(present);
    EXPECT_EQ(clip->primaryOnlineResource(), present);
    // The three counts overlap. C001.mov on the mounted volume is the one missing resource; the
    // one on the offline volume is not counted as missing. Online are the two on mounted volumes,
    // the missing one included. Playable is only B001.mov.
    EXPECT_EQ(clip->numberOfMissingResources(), 1u);
    EXPECT_EQ(clip->numberOfOnlineResources(), 2);
    EXPECT_EQ(clip->numberOfPlayableResources(), 1);
    EXPECT_EQ(clip->resourceInfoString(), QStringLiteral("3 file resources"));
}

// The resource to play is found through lookups kept per thread: libraries opened one after
// another (each with its own model, the first one gone) each get their own answer.
TEST_F(KXResourceFolder, PrimaryOnlineResourceAcrossLibraries)
{
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    KXVideoResourceRef present = resource(volume(1), QStringLiteral("/DCIM/B001.mov"), false);
    // The missing file is added first with the same priority, so the right answer cannot come from
    // simply taking the first one.
    clip->addResourcesObject(resource(volume(1), QStringLiteral("/DCIM/C001.mov"), false));
    clip->addResourcesObject(present);
    EXPECT_EQ(clip->primaryOnlineResource(), present);
    // Each round's library is destroyed at the end of the round, so the second one opens after
    // another has come and gone, while the fixture's library stays open throughout.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto other = std::make_unique<KXLibraryFixture>();
        auto v = other->insert<KXVolume>(QStringLiteral("Volume"));
        v->setMountPath(card);
        auto otherClip = other->insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto sequence = other->insert<KXVideoResource>(QStringLiteral("VideoResource"));
        sequence->setVolume(v);
        sequence->setRelativePath(kKXSequencePath);
        sequence->setResourceType(0);
        otherClip->addResourcesObject(sequence);
        // The sequence is chosen although its last frame does not exist, as a lost frame does not
        // take it offline.
        EXPECT_EQ(otherClip->primaryOnlineResource(), sequence);
        // Asked again right after the other library, so lookups kept for that one must not be used
        // for this clip.
        EXPECT_EQ(clip->primaryOnlineResource(), present);
        // This folder is never created. With the sequence's whole folder gone, unlike a single
        // frame, the clip has nothing to play.
        v->setMountPath(card + QStringLiteral("/elsewhere"));
        EXPECT_FALSE(otherClip->primaryOnlineResource());
    }
}

// A movie's online check keeps the path it tests: every change of what the path is made from
// (the resource's path or volume, the volume's mount path, by a set, the inverse, a merge from
// another context, a refault, a rollback, a refresh, a delete) must give the new answer at once.
TEST_F(KXResourceFolder, OnlineCheckFollowsEveryChangeOfItsPath)
{
    // Never created on disk, so a volume mounted here makes its movie unavailable.
    const QString elsewhere = card + QStringLiteral("/elsewhere");
    KXVolumeRef v = volume(std::nullopt);
    KXVideoResourceRef r = resource(v, QStringLiteral("/DCIM/B001.mov"), false);
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->addResourcesObject(r);
    // Asks the resource and its clip together. The clip has no other resource, so its primary one
    // must be r exactly when r is online; each step below thus checks both ways to the answer.
    auto online = [&] {
        const bool answer = r->isOnlineAndNotMissing();
        EXPECT_EQ(clip->primaryOnlineResource() == r, answer);
        return answer;
    };
    EXPECT_TRUE(online());
    r->setRelativePath(QStringLiteral("/DCIM/C001.mov"));
    EXPECT_FALSE(online());
    r->setRelativePath(QStringLiteral("/DCIM/B001.mov"));
    EXPECT_TRUE(online());
    v->setMountPath(elsewhere);
    EXPECT_FALSE(online());
    v->setMountPath(card);
    EXPECT_TRUE(online());

    // Another volume, then back through the first volume's side of the relationship.
    auto w = library.insert<KXVolume>(QStringLiteral("Volume"));
    w->setMountPath(elsewhere);
    r->setVolume(w);
    EXPECT_FALSE(online());
    // The full path is now the same as the one under the first volume, but reached through another
    // object, whose changes must be noticed too.
    w->setMountPath(card);
    EXPECT_TRUE(online());
    // The resource has left this volume, so moving the mount path must no longer affect it.
    v->setMountPath(elsewhere);
    EXPECT_TRUE(online());
    // Added from the volume's side, without a call to setVolume. The volume is mounted elsewhere
    // since the step above, so the movie is gone again.
    v->addVideoResourcesObject(r);
    EXPECT_EQ(r->volume(), v);
    EXPECT_FALSE(online());
    // Stores the volume as mounted elsewhere, which is the state the second context starts from.
    ASSERT_TRUE(library.context->save());

    // Saved elsewhere and merged.
    KDManagedObjectContextRef other = library.manager->registerNewManagedObjectContextWithName(QStringLiteral("other"));
    std::dynamic_pointer_cast<KXVolume>(other->existingObjectWithID(v->objectID()))->setMountPath(card);
    ASSERT_TRUE(other->save());
    library.manager->mergeChangesBetweenAllContextsMainThread();
    // Makes sure that the merge arrived. Otherwise the next check would fail without showing
    // whether the merge or the kept path was to blame.
    ASSERT_EQ(v->mountPath(), card);
    EXPECT_TRUE(online());

    // An unsaved change dropped by a refault, then by a rollback.
    v->setMountPath(elsewhere);
    EXPECT_FALSE(online());
    // With false the unsaved edit is thrown away, and the volume goes back to the stored mount
    // path, which is the card since the merge.
    library.context->refreshObject(v, false);
    EXPECT_TRUE(online());
    v->setMountPath(elsewhere);
    EXPECT_FALSE(online());
    library.context->rollback();
    EXPECT_TRUE(online());

    // Saved by a context nobody merges from: a refresh that keeps the own edit reads the row.
    {
        // Built directly on the same coordinator instead of through the manager, so its save
        // reaches the store but is not merged here.
        auto unmerged = std::make_shared<KPManagedObjectContext>();
        unmerged->setPersistentStoreCoordinator(library.manager->persistentStoreCoordinator());
        // The value comes first and the key second.
        unmerged->existingObjectWithID(v->objectID())->setValueForKey(elsewhere, QStringLiteral("mountPath"));
        ASSERT_TRUE(unmerged->save());
    }
    // The unsaved label is the edit that the refresh must keep. Until that refresh the main
    // context still has the old mount path, so the movie stays online although the stored row
    // already says otherwise.
    v->setLabel(QStringLiteral("CARD2"));
    EXPECT_TRUE(online());
    // With true the pending label survives, while the mount path, which was not edited here, is
    // read again from the store.
    library.context->refreshObject(v, true);
    ASSERT_EQ(v->mountPath(), elsewhere);
    EXPECT_FALSE(online());

    // The volume deleted (the resource keeps its relative path alone), then the resource.
    const KPManagedObjectID volumeID = v->objectID();
    library.context->deleteObject(v);
    // The test gives up its own reference, so that after the save the context need not keep the
    // volume registered; the check below relies on this.
    v.reset();
    ASSERT_TRUE(library.context->save());
    EXPECT_FALSE(library.context->objectRegisteredForID(volumeID));
    EXPECT_FALSE(r->volume());
    EXPECT_FALSE(online());
    // The second volume has been mounted on the card since the earlier step, so the same relative
    // path leads to the movie again.
    r->setVolume(w);
    EXPECT_TRUE(online());
    library.context->deleteObject(r);
    ASSERT_TRUE(library.context->save());
    // The reference outlives the deleted object, and asking it must answer false rather than fail.
    EXPECT_FALSE(r->isOnlineAndNotMissing());
}

TEST_F(KXResourceFolder, OwnerSummariesHashesAndFolderStructure)
{
    auto owner = library.insert<KXResidual>(QStringLiteral("Residual"));
    // With no hash info at all the sum is null, and below it is also null with one info that lacks
    // the SHA1.
    EXPECT_TRUE(owner->MD5Sum().isNull());
    auto hash = library.insert<KXHashInfo>(QStringLiteral("HashInfo"));
    hash->setMd5(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    owner->addHashInfosObject(hash);
    EXPECT_EQ(owner->MD5Sum(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(owner->SHA1Sum().isNull());
    // Neither info has a SHA1, yet the answer becomes <multiple>: it is the number of infos that
    // decides here, not whether their values differ.
    owner->addHashInfosObject(library.insert<KXHashInfo>(QStringLiteral("HashInfo")));
    EXPECT_EQ(owner->SHA1Sum(), QStringLiteral("<multiple>"));

    // Only archive resources.
    auto archiveResource = library.insert<KXArchiveResource>(QStringLiteral("ArchiveResource"));
    auto archive = library.insert<KXArchive>(QStringLiteral("Archive"));
    archive->setRelativePath(QStringLiteral("/Day1/B001.mov"));
    // One archive in two parts, each on its own tape, so that the media identifier has to name
    // both tapes.
    for (const char* tapeId : {"LTO001L6", "LTO002L6"}) {
        auto slice = library.insert<KXArchiveSlice>(QStringLiteral("ArchiveSlice"));
        auto tape = library.insert<KXTape>(QStringLiteral("Tape"));
        tape->setIdentifier(QString::fromLatin1(tapeId));
        slice->setTape(tape);
        archive->addPartsObject(slice);
    }
    archiveResource->setArchive(archive);
    owner->addResourcesObject(archiveResource);
    // An archive resource counts as a resource of its owner but not as a video resource, so there
    // is nothing to play and no volume to name.
    EXPECT_TRUE(owner->videoResources().isEmpty());
    EXPECT_FALSE(owner->primaryOnlineResource());
    EXPECT_EQ(owner->numberOfArchiveResources(), 1u);
    EXPECT_EQ(owner->resourcesSummary(), QStringLiteral("1 file resource"));
    EXPECT_EQ(owner->volumesString(), QString());
    EXPECT_TRUE(archiveResource->isOffline());
    EXPECT_EQ(archiveResource->shortIdentifier(), QStringLiteral("B001.mov"));
    const QString media = archiveResource->mediaIdentifier();
    // Either order of the tapes is accepted, so the test does not depend on the order in which the
    // archive gives its parts.
    EXPECT_TRUE(media == QStringLiteral("[LTO001L6; LTO002L6] /Day1/B001.mov") ||
                media == QStringLiteral("[LTO002L6; LTO001L6] /Day1/B001.mov"))
        << media.toStdString();

    // Video resources on a labelled and an unlabelled volume.
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    // No file exists at this path. The checks below are about strings made from the paths, not
    // about the disk.
    KXVideoResourceRef movie = resource(volume(std::nullopt), QStringLiteral("/DCIM/Day1/B001.mov"), false);
    movie->setRelativeScanPath(QStringLiteral("/DCIM"));
    movie->setFileType(QStringLiteral("mov"));
    clip->addResourcesObject(movie);
    KXVolumeRef unlabelled = volume(std::nullopt);
    unlabelled->setLabel(QString(QLatin1String("")));
    clip->addResourcesObject(resource(unlabelled, QStringLiteral("/DCIM/Day1/B001.mov"), false));
    // Both resources are counted, but only the labelled volume is named in the brackets.
    EXPECT_EQ(clip->resourcesSummary(), QStringLiteral("2 file resources (CARD)"));
    // The scan path is cut from the front of the movie's folder: /DCIM/Day1 without /DCIM leaves
    // Day1. When the scan path is the folder itself, nothing is left. When it is no part of the
    // folder, as with /Other, the whole folder is given.
    EXPECT_EQ(clip->sourceRelativeFolderStructure(), QStringLiteral("Day1"));
    movie->setRelativeScanPath(QStringLiteral("/DCIM/Day1"));
    EXPECT_EQ(clip->sourceRelativeFolderStructure(), QStringLiteral(""));
    movie->setRelativeScanPath(QStringLiteral("/Other"));
    EXPECT_EQ(clip->sourceRelativeFolderStructure(), QStringLiteral("/DCIM/Day1")); // the fallback
    // Only the beginning is compared, which leaves open what stands in the brackets for the codec.
    EXPECT_TRUE(clip->fileTypeAndCodec().startsWith(QLatin1String("mov (")));

    // Undefined keys answer nothing.
    EXPECT_FALSE(owner->valueForKey(QStringLiteral("timecodeRange")).isValid());
    // The rating is kept in the userInfo object, so an observer of the owner's rating has to be
    // told when it changes there.
    EXPECT_EQ(owner->keyPathsForValuesAffectingValueForKey(QStringLiteral("rating")), QStringList{QStringLiteral("userInfo.rating")});
}
