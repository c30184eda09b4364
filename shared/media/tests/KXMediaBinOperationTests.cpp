// The media-bin copy and move and the poster copy between versions, run on the test's library
// through the job engine's model access.
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPFetchRequest.h"
#include "shared/media/KXMediaBinOperations.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Hands out whatever its fields hold, for versions and bins alike, so one class can fill either
// constructor argument. The tests set the fields directly and do not start it. A field left unset
// plays the part of a provider with nothing to give.
class KXFixedProvider : public KUOperation, public KXVideoVersionProvider, public KXMediaBinProvider
{
public:
    KXObjectIDList ids;
    KPManagedObjectID bin;
    KXObjectIDList versionIDs() const override { return ids; }
    KXObjectIDList videoVersionIDs() const override { return ids; }
    KPManagedObjectID mediaBinID() const override { return bin; }
};

// The library of the media tests with three more clips in the roll, each with a uid (its
// poster's name), the job engine pointed at it, and the bin-finished notifications collected.
struct KXBinLibrary
{
    KXBinLibrary()
    {
        KXJobsModelAccess::setModelManager(lib.library.manager.get());
        target = insertNewMediaBinWithParent(lib.context(), lib.project, QStringLiteral("Target"));
        // Index i gives clip-(i+1) and the caption "take (i+1)", so versions[2] is "take 3"; the
        // copy test computes captions from this. All three versions begin in the roll's bin.
        for (int i = 0; i < 3; ++i) {
            auto clip = lib.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
            clip->setUid(QStringLiteral("clip-%1").arg(i + 1));
            versions.append(insertNewVersionWithResourceOwner(lib.context(), clip, lib.roll->mediaBinInfo()));
            versions.last()->setCaption(QStringLiteral("take %1").arg(i + 1));
        }
        // The library's own clip needs a uid as well, since the poster test asks for the poster
        // path of its versions.
        lib.clip->setUid(QStringLiteral("clip-c"));
        // Saved before a test takes any ids, because fetched() looks them up as permanent ones.
        EXPECT_TRUE(lib.context()->save());
        token = KPNotificationCenter::defaultCenter().addObserver(KXImportingBinFinished, nullptr,
                                                                  [this](const KPNotification& note) {
                                                                      finished.append(note.userInfo);
                                                                      senders.append(note.object);
                                                                  });
    }
    ~KXBinLibrary()
    {
        // The observer writes into this object's lists, so it must go before they do. Members are
        // destroyed only after this body, so the model access is also reset while the library
        // still exists.
        KPNotificationCenter::defaultCenter().removeObserver(token);
        KXJobsModelAccess::setModelManager(nullptr);
    }
    // Keeps order and repeats, so position i in the result belongs to position i in the list; the
    // copy tests pair by position.
    KXObjectIDList ids(const QList<KXVersionRef>& list) const
    {
        KXObjectIDList out;
        for (const KXVersionRef& version : list)
            out.append(version->objectID());
        return out;
    }
    // The version as the main context has it after the operation's save was merged.
    KXVersionRef fetched(const KPManagedObjectID& id) const
    {
        // Null when the object found is not a version, so callers that cannot be sure assert on
        // the result first.
        return std::dynamic_pointer_cast<KXVersion>(lib.context()->existingObjectWithPermanentID(id));
    }
    KPManagedObjectID targetFolderID() const { return target->objectID(); }

    // Declared first and therefore destroyed last, after the folder and version references that
    // came from its context.
    KXMediaLibrary lib;
    KXFolderRef target;
    QList<KXVersionRef> versions;
    KPNotificationCenter::Token token;
    // Both lists grow by one per notification, so the same index in each describes the same
    // announcement.
    QList<QVariantMap> finished;
    QList<const void*> senders;
};

// Counts every version in the context, whichever bin it is in, so a difference before and after
// shows copies made or left behind.
qsizetype kxVersionCount(KDManagedObjectContext* context)
{
    return context->executeFetchRequest(KPFetchRequest(QStringLiteral("Version"))).size();
}

class KXCancellingMove : public KXMoveVideoVersionsToMediaBinOperation
{
public:
    using KXMoveVideoVersionsToMediaBinOperation::KXMoveVideoVersionsToMediaBinOperation;

protected:
    // Cancels from inside the running move, once the version at index 0 has been moved, which
    // makes the stopping point exact without a second thread.
    void versionMoved(qsizetype index) override
    {
        if (index == 0)
            cancel();
    }
};

} // namespace

TEST(KXCopyVersionsToMediaBinOperation, CopiesInSourceOrderIntoTheBinAndAnnouncesItsFolder)
{
    struct Case
    {
        const char* name;
        QList<int> sources; // indexes into the library's versions
        bool throughProviders;
    };
    // The order 2, 0, 1 differs from the order of insertion, so copies made in store order would
    // be caught: copy 0 must belong to the clip of versions[2].
    const Case cases[] = {
        {"three versions", {2, 0, 1}, false},
        {"three through providers", {0, 1, 2}, true},
        {"an empty list", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case, so the version count and the collected notifications do not
        // carry over.
        KXBinLibrary bin;
        QList<KXVersionRef> sources;
        for (int i : c.sources)
            sources.append(bin.versions[i]);
        const qsizetype before = kxVersionCount(bin.lib.context());
        std::shared_ptr<KXCopyVersionsToMediaBinOperation> operation;
        if (c.throughProviders) {
            auto versions = std::make_shared<KXFixedProvider>();
            versions->ids = bin.ids(sources);
            auto target = std::make_shared<KXFixedProvider>();
            target->bin = bin.target->mediaBinInfo()->objectID();
            operation = std::make_shared<KXCopyVersionsToMediaBinOperation>(versions, target);
        } else {
            operation =
                std::make_shared<KXCopyVersionsToMediaBinOperation>(bin.ids(sources), bin.target->mediaBinInfo()->objectID());
        }
        // The results are read on the next lines, so the tests rely on start() returning only once
        // the operation has finished.
        operation->start();
        ASSERT_FALSE(operation->isFailed()) << operation->error().localizedFailureReason().toStdString();
        const KXObjectIDList copies = operation->versionIDs();
        ASSERT_EQ(copies.size(), sources.size());
        // For the empty list this expects an unchanged count, and the operation still succeeds.
        EXPECT_EQ(kxVersionCount(bin.lib.context()), before + sources.size());
        for (qsizetype i = 0; i < copies.size(); ++i) {
            const KXVersionRef copy = bin.fetched(copies[i]);
            ASSERT_TRUE(copy);
            EXPECT_FALSE(copies[i].isTemporaryID());
            EXPECT_EQ(copy->mediaBin(), bin.target->mediaBinInfo());
            EXPECT_EQ(copy->owner(), sources[i]->owner()); // in the order of the sources
            // The caption is not carried over to the copy, while the source keeps its own. A null
            // QString compares equal to an empty one, so either passes.
            EXPECT_EQ(copy->caption(), QString());
            EXPECT_EQ(sources[i]->mediaBin(), bin.lib.roll->mediaBinInfo()); // the source stays
            EXPECT_EQ(sources[i]->caption(), QStringLiteral("take %1").arg(c.sources[i] + 1));
        }
        // One announcement per operation, not per version: three copies give one, and so does the
        // empty list.
        ASSERT_EQ(bin.finished.size(), 1);
        EXPECT_EQ(bin.finished[0].value(KXImportingBinFolderIDKey).value<KPManagedObjectID>(), bin.targetFolderID());
        // Casting to void through dynamic_cast gives the address of the complete object, so the
        // comparison does not depend on which base class pointer the operation is held by.
        EXPECT_EQ(bin.senders[0], dynamic_cast<const void*>(operation.get()));
    }
}

TEST(KXCopyVersionsToMediaBinOperation, FailsWithoutBinOrVersionsAndChangesNothing)
{
    // One library serves all the cases, because each must leave it as it was; the count and the
    // notifications are checked once at the end.
    KXBinLibrary bin;
    const KPManagedObjectID binID = bin.target->mediaBinInfo()->objectID();
    // Its version list is empty too, yet the expected reason names the bin: an empty list is
    // accepted, as the copy test shows, a missing bin is not.
    auto empty = std::make_shared<KXFixedProvider>(); // provides no bin
    struct Case
    {
        const char* name;
        std::shared_ptr<KXCopyVersionsToMediaBinOperation> operation;
        QString reason;
    };
    // The last case passes the id of a version where a bin's id belongs, so the id is valid but
    // leads to no bin. Its empty reason means that only the error's domain and code are compared.
    const Case cases[] = {
        {"no bin", std::make_shared<KXCopyVersionsToMediaBinOperation>(bin.ids(bin.versions), KPManagedObjectID()),
         "Neither mediaBinID or mediaBinProvider provided to copy video versions operation"},
        {"a provider without bin", std::make_shared<KXCopyVersionsToMediaBinOperation>(empty, empty),
         "Neither mediaBinID or mediaBinProvider provided to copy video versions operation"},
        {"no versions", std::make_shared<KXCopyVersionsToMediaBinOperation>(nullptr, binID),
         "Neither videoVersionIDs or videoVersionProviders provided to copy video versions operation"},
        {"a bin that is gone",
         std::make_shared<KXCopyVersionsToMediaBinOperation>(bin.ids(bin.versions), bin.versions[0]->objectID()), QString()},
    };
    const qsizetype before = kxVersionCount(bin.lib.context());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.operation->start();
        EXPECT_TRUE(c.operation->isFailed());
        EXPECT_EQ(c.operation->error().domain(), QStringLiteral("KXErrorDomain"));
        EXPECT_EQ(c.operation->error().code(), 0);
        if (!c.reason.isEmpty())
            EXPECT_EQ(c.operation->error().localizedFailureReason(), c.reason);
        // A failed copy must not hand ids to an operation that uses it as its provider.
        EXPECT_TRUE(c.operation->versionIDs().isEmpty());
    }
    EXPECT_EQ(kxVersionCount(bin.lib.context()), before);
    EXPECT_TRUE(bin.finished.isEmpty());
}

TEST(KXMoveVideoVersionsToMediaBinOperation, MovesStopsWhenCancelledAndAnnounces)
{
    KXBinLibrary bin;
    const KPManagedObjectID targetID = bin.target->mediaBinInfo()->objectID();
    // Through the provider; a version already in the target stays there.
    bin.versions[1]->setMediaBin(bin.target->mediaBinInfo());
    // The operation's changes reach this context by a merge after its save, so the set-up is saved
    // first for the operation to find it in the store.
    ASSERT_TRUE(bin.lib.context()->save());
    auto provider = std::make_shared<KXFixedProvider>();
    // The version already in the target is the middle one of three, so the move has to get past it
    // to reach the last.
    provider->ids = bin.ids(bin.versions);
    auto move = std::make_shared<KXMoveVideoVersionsToMediaBinOperation>(provider, targetID);
    move->start();
    ASSERT_FALSE(move->isFailed());
    for (const KXVersionRef& version : bin.versions)
        EXPECT_EQ(bin.fetched(version->objectID())->mediaBin(), bin.target->mediaBinInfo());
    ASSERT_EQ(bin.finished.size(), 1);
    EXPECT_EQ(bin.finished[0].value(KXImportingBinFolderIDKey).value<KPManagedObjectID>(), bin.targetFolderID());

    // Cancelled after the first of three: that one is moved and saved, the others stay.
    auto back = std::make_shared<KXCancellingMove>(bin.ids(bin.versions), bin.lib.bin->mediaBinInfo()->objectID());
    // Cancelling is not a failure: the operation ends without an error and keeps what it had done.
    back->start();
    EXPECT_FALSE(back->isFailed());
    // The URIs are noted before the version references are dropped, since they can find the same
    // objects again in the context opened below.
    const QUrl firstURI = bin.versions[0]->objectID().URIRepresentation();
    const QUrl secondURI = bin.versions[1]->objectID().URIRepresentation();
    bin.versions.clear();
    // Reading through a newly opened library shows what was saved, not what the earlier context
    // still held in memory.
    bin.lib.library.reopen();
    // The model access was given the manager from before the reopening, so it is pointed at the
    // current one.
    KXJobsModelAccess::setModelManager(bin.lib.library.manager.get());
    KDManagedObjectContext* reopened = bin.lib.library.context.get();
    const auto first = std::dynamic_pointer_cast<KXVersion>(reopened->existingObjectWithPermanentIDURI(firstURI));
    const auto second = std::dynamic_pointer_cast<KXVersion>(reopened->existingObjectWithPermanentIDURI(secondURI));
    ASSERT_TRUE(first && second);
    // Compared by folder name, because the bins read here come from another context than the
    // references the test still holds.
    EXPECT_EQ(first->mediaBin()->folder()->name(), QStringLiteral("B"));
    EXPECT_EQ(second->mediaBin()->folder()->name(), QStringLiteral("Target"));
    // One from the full move and one from the cancelled move, which announces its bin as well.
    EXPECT_EQ(bin.finished.size(), 2);
}

TEST(KXMoveVideoVersionsToMediaBinOperation, FailsWithoutVersionsOrTargetAndMovesNothing)
{
    KXBinLibrary bin;
    auto noVersions =
        std::make_shared<KXMoveVideoVersionsToMediaBinOperation>(nullptr, bin.target->mediaBinInfo()->objectID());
    noVersions->start();
    EXPECT_TRUE(noVersions->isFailed());
    EXPECT_EQ(noVersions->error().localizedFailureReason(),
              QStringLiteral("Neither videoVersionIDs or videoVersionProviders provided to copy video versions operation"));
    // A target that is no bin would leave the versions in none.
    auto noTarget = std::make_shared<KXMoveVideoVersionsToMediaBinOperation>(bin.ids(bin.versions), KPManagedObjectID());
    // Only the failure itself is checked here, not its wording; the versions' bins below are what
    // matters.
    noTarget->start();
    EXPECT_TRUE(noTarget->isFailed());
    for (const KXVersionRef& version : bin.versions)
        EXPECT_EQ(bin.fetched(version->objectID())->mediaBin(), bin.lib.roll->mediaBinInfo());
    // Neither failure may announce a finished bin.
    EXPECT_TRUE(bin.finished.isEmpty());
}

TEST(KXCopyThumbnailToVideoVersionOperation, CopiesPostersPairByPairAndFailsForTheOnesThatCannotBe)
{
    KXBinLibrary bin;
    const QList<KXVersionRef>& v = bin.versions;
    // The paths follow the clips' uids, so the three versions have three different posters, while
    // the two versions of the library's own clip share posterC.
    const QString poster0 = KXVersionThumbnail::posterPath(*v[0]);
    const QString poster1 = KXVersionThumbnail::posterPath(*v[1]);
    const QString poster2 = KXVersionThumbnail::posterPath(*v[2]);
    const QString posterC = KXVersionThumbnail::posterPath(*bin.lib.rollVersion);
    // Only poster1 is left without a file, which makes v[1] the one destination that can receive a
    // copy.
    ASSERT_TRUE(kxWriteFile(poster0, "poster 0"));
    ASSERT_TRUE(kxWriteFile(posterC, "poster c"));
    ASSERT_TRUE(kxWriteFile(poster2, "existing 2"));

    // Pairs: 0 → 1 copies; c → 2 fails (the destination exists); 1 → c's other version fails
    // (the same clip: the same file); a source without poster (2's other) is skipped.
    auto sources = std::make_shared<KXFixedProvider>();
    sources->ids = bin.ids({v[0], bin.lib.rollVersion, bin.lib.binVersion});
    // Paired by position: v[0] with v[1], rollVersion with v[2], binVersion with rollVersion. In
    // the last pair both sides lead to posterC.
    const auto copy = std::make_shared<KXCopyThumbnailToVideoVersionOperation>(
        sources->ids, KXObjectIDList{v[1]->objectID(), v[2]->objectID(), bin.lib.rollVersion->objectID()});
    copy->start();
    // One pair that cannot be copied fails the whole operation, but the copy made for the first
    // pair is kept, as poster1 shows below.
    EXPECT_TRUE(copy->isFailed());
    EXPECT_EQ(copy->error().domain(), QStringLiteral("KXErrorDomain"));
    EXPECT_TRUE(copy->error().localizedFailureReason().contains(posterC));
    EXPECT_EQ(kxReadFile(poster1), QByteArray("poster 0"));
    // The different contents tell the files apart: an overwritten poster2 would read "poster c",
    // and posterC must survive being both source and destination.
    EXPECT_EQ(kxReadFile(poster2), QByteArray("existing 2"));
    EXPECT_EQ(kxReadFile(posterC), QByteArray("poster c"));

    // Lists of different lengths, or none, fail before any file is touched.
    QFile::remove(poster1);
    const QString reason =
        QStringLiteral("Neither videoVersionIDs or videoVersionProviders provided to copy thumbnail operation");
    // The first has two sources for three destinations, and its pair v[0] to v[1] could be copied
    // by itself, so the lengths must be compared before the first copy. The other two lack the
    // destinations or the sources altogether. All three give the same reason.
    const std::shared_ptr<KXCopyThumbnailToVideoVersionOperation> failing[] = {
        std::make_shared<KXCopyThumbnailToVideoVersionOperation>(bin.ids({v[0], v[0]}), bin.ids({v[1], v[1], v[1]})),
        std::make_shared<KXCopyThumbnailToVideoVersionOperation>(bin.ids({v[0]}), KPOperationRef()),
        std::make_shared<KXCopyThumbnailToVideoVersionOperation>(KPOperationRef(), sources),
    };
    for (const auto& operation : failing) {
        operation->start();
        EXPECT_TRUE(operation->isFailed());
        EXPECT_EQ(operation->error().localizedFailureReason(), reason);
    }
    EXPECT_FALSE(QFileInfo::exists(poster1));

    // Through providers.
    auto destinations = std::make_shared<KXFixedProvider>();
    // poster1 is still missing at this point, which the copy needs, since an existing destination
    // makes it fail.
    destinations->ids = bin.ids({v[1]});
    auto single = std::make_shared<KXFixedProvider>();
    single->ids = bin.ids({v[0]});
    auto provided = std::make_shared<KXCopyThumbnailToVideoVersionOperation>(single, destinations);
    provided->start();
    EXPECT_FALSE(provided->isFailed());
    EXPECT_EQ(kxReadFile(poster1), QByteArray("poster 0"));
}
