// The single registration steps on the handed-in main context: bins and rolls, the aggregation,
// and the job registration's choice of inputs and job kind.
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"
#include "jobs/registration/KXRegisterMediaBinOperation.h"
#include "jobs/registration/tests/KXRegistrationTestSupport.h"
#include "model/KXCopyJob.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXOffloadJob.h"
#include "model/KXProjectInfo.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"

#include <QDir>
#include <QUuid>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Saves the new project so that a later rollback removes only what a test adds afterwards. The
// save also takes in anything already pending in the context. A failed save is only reported here,
// since a fatal gtest assertion cannot be used in a function that returns a value.
KXFolderRef kxStepsProject(KDManagedObjectContext* context)
{
    const KXFolderRef project =
        XMManagedObjectContext::insertNewProjectWithName(context, QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_TRUE(context->save());
    return project;
}

// Answers fixed lists of every kind and counts the questions.
class KXStepsProvider : public KUOperation,
                        public KXVideoVersionProvider,
                        public KXSidecarVersionProvider,
                        public KXResidualVersionProvider,
                        public KXResourceOwnerProvider,
                        public KXVideoResourceProvider
{
public:
    // The same list answers every kind, so a test can tell which provider was asked but not which
    // kind of question reached it.
    explicit KXStepsProvider(KXObjectIDList ids) : mIDs(std::move(ids)) {}
    KXObjectIDList versionIDs() const override { return answer(); }
    KXObjectIDList videoVersionIDs() const override { return answer(); }
    KXObjectIDList sidecarVersionIDs() const override { return answer(); }
    KXObjectIDList residualVersionIDs() const override { return answer(); }
    KXObjectIDList resourceOwnerIDs() const override { return answer(); }
    KXObjectIDList videoResourceIDs() const override { return answer(); }
    // Mutable because the questions are const, and atomic because operations may ask from a thread
    // other than the test's.
    mutable std::atomic<int> asked{0};

private:
    // Every question goes through here, so each one adds exactly one to the count. The answer does
    // not depend on the operation having run.
    KXObjectIDList answer() const
    {
        ++asked;
        return mIDs;
    }
    KXObjectIDList mIDs;
};

} // namespace

TEST(KXRegisterMediaBinOperation, NamesTheBinUniquelyAmongItsSiblingsAndHandsOnItsInfo)
{
    auto main = KXRegistrationTestModelManager::mainContext();
    struct Case
    {
        const char* requested;
        QStringList siblings;
        const char* expected;
    };
    // The number is one above the highest in use, with the bare name counting as 0: "Dailies" and
    // "Dailies 2" lead to "Dailies 3", leaving the gap at 1 unfilled. Case is ignored, so
    // "dailies" clashes. "Dailies2" and "Dailies-old" do not, because only the bare name or the
    // name followed by a space and a number counts.
    const Case cases[] = {
        {"Dailies", {}, "Dailies"},
        {"Dailies", {"Dailies"}, "Dailies 1"},
        {"Dailies", {"dailies"}, "Dailies 1"},
        {"Dailies", {"Dailies", "Dailies 2"}, "Dailies 3"},
        {"Dailies", {"Dailies2", "Dailies-old"}, "Dailies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A project of its own gives each case exactly the siblings listed. Its save also stores
        // the bin left pending by the case before, which does no harm under a different parent.
        const KXFolderRef project = kxStepsProject(main.get());
        for (const QString& sibling : c.siblings)
            XMManagedObjectContext::insertNewFolderWithParent(main.get(), project, sibling);
        ASSERT_TRUE(main->save());
        auto operation = std::make_shared<KXRegisterMediaBinOperation>(QString::fromLatin1(c.requested), project->objectID());
        operation->setContext(main);
        operation->start();
        ASSERT_FALSE(operation->mediaBinID().isNull());
        EXPECT_EQ(operation->mediaBinID().entityName(), QStringLiteral("MediaBinInfo")) << "the bin's info, not the folder";
        // The ID leads to the info object, so the folder's name, type and parent are reached
        // through it.
        const auto info = std::dynamic_pointer_cast<KXMediaBinInfo>(main->existingObjectWithPermanentID(operation->mediaBinID()));
        ASSERT_TRUE(info && info->folder());
        EXPECT_EQ(info->folder()->name(), QString::fromLatin1(c.expected));
        EXPECT_EQ(info->folder()->folderType(), KXFolderTypeMediaBin);
        EXPECT_EQ(info->folder()->parent(), project);
    }
    // Clears what the last case left pending, so the refused destination below starts from a
    // context without changes.
    main->rollback();

    // A destination that may hold no bin: nothing, and no failure.
    const KXFolderRef project = kxStepsProject(main.get());
    // A camera roll stands in for a destination that takes no bins.
    const KXFolderRef roll = XMManagedObjectContext::insertNewCameraRollWithParent(main.get(), project, QStringLiteral("A001"));
    ASSERT_TRUE(main->save());
    auto refused = std::make_shared<KXRegisterMediaBinOperation>(QStringLiteral("Bin"), roll->objectID());
    refused->setContext(main);
    refused->start();
    // Refusal shows only as a null ID, so whoever uses the result has to test the ID and not just
    // the failure state.
    EXPECT_TRUE(refused->mediaBinID().isNull());
    EXPECT_FALSE(refused->isFailed());
    main->rollback();
}

TEST(KXRegisterCameraRollOperation, SameNameTwiceUnderOneParentAndAParentFromTheProvider)
{
    auto main = KXRegistrationTestModelManager::mainContext();
    const KXFolderRef project = kxStepsProject(main.get());
    auto first = std::make_shared<KXRegisterCameraRollOperation>(project->objectID(), QStringLiteral("A001"));
    auto second = std::make_shared<KXRegisterCameraRollOperation>(project->objectID(), QStringLiteral("A001"));
    // A roll inside the first roll, its parent taken from the first at run time.
    auto nested = std::make_shared<KXRegisterCameraRollOperation>(first);
    nested->setRollName(QStringLiteral("B001"));
    // Without this dependency the nested roll could ask for its parent before the first roll is
    // registered.
    nested->addDependency(first);
    for (const auto& operation : {first, second, nested})
        operation->setContext(main);
    // The sort index check below needs the first roll to be registered before the second.
    ASSERT_TRUE(kxRegistrationRunChain({first, second, nested}));
    const auto one = std::dynamic_pointer_cast<KXFolder>(main->existingObjectWithPermanentID(first->folderID()));
    const auto two = std::dynamic_pointer_cast<KXFolder>(main->existingObjectWithPermanentID(second->folderID()));
    const auto inner = std::dynamic_pointer_cast<KXFolder>(main->existingObjectWithPermanentID(nested->folderID()));
    ASSERT_TRUE(one && two && inner);
    EXPECT_EQ(one->name(), QStringLiteral("A001"));
    EXPECT_EQ(two->name(), QStringLiteral("A001")) << "a roll's name is not made unique";
    // If the first roll has index 0, the second must have 1. Should both lack an index, the check
    // compares -1 with 0 and fails, so two missing values cannot pass as consecutive.
    EXPECT_EQ(two->sortIndex().value_or(-1), one->sortIndex().value_or(-1) + 1);
    EXPECT_EQ(one->folderType(), KXFolderTypeCameraRoll);
    EXPECT_TRUE(one->mediaBinInfo());
    EXPECT_EQ(inner->parent(), one);
    EXPECT_EQ(inner->name(), QStringLiteral("B001"));
    main->rollback();
}

TEST(KXAggregateResourceOwnersOperation, JoinsInProviderOrderKeepingDuplicates)
{
    auto main = KXRegistrationTestModelManager::mainContext();
    const KXFolderRef project = kxStepsProject(main.get());
    const KPManagedObjectID a = project->objectID();
    // Aggregation only passes IDs along, so any two different ones will do; a project and its info
    // are at hand.
    const KPManagedObjectID b = project->projectInfo()->objectID();
    auto first = std::make_shared<KXStepsProvider>(KXObjectIDList{a});
    auto second = std::make_shared<KXStepsProvider>(KXObjectIDList{b});
    // Provides none of the kinds and must add nothing to the joined lists.
    auto plain = std::make_shared<KUOperation>();
    // The first provider is listed twice on purpose: a, then b, then a again, then nothing from
    // the plain operation gives a, b, a. Removing duplicates would give a, b, and sorting or
    // grouping would break the order.
    auto twice = std::make_shared<KXAggregateResourceOwnersOperation>(QList<KPOperationRef>{first, second, first, plain});
    twice->start();
    const KXObjectIDList expected{a, b, a};
    EXPECT_EQ(twice->versionIDs(), expected);
    EXPECT_EQ(twice->videoResourceIDs(), expected);
    EXPECT_EQ(twice->resourceOwnerIDs(), expected);
    EXPECT_EQ(twice->sidecarVersionIDs(), expected);
    EXPECT_EQ(twice->residualVersionIDs(), expected);
    // Consumers find a kind by cast, so one looking for video versions must not pick up an
    // aggregation.
    EXPECT_FALSE(dynamic_cast<KXVideoVersionProvider*>(twice.get())) << "an aggregation is no video-version provider";

    // Without any provider each list is empty, which is a valid answer.
    auto none = std::make_shared<KXAggregateResourceOwnersOperation>(QList<KPOperationRef>{});
    none->start();
    EXPECT_TRUE(none->versionIDs().isEmpty() && none->videoResourceIDs().isEmpty() && none->resourceOwnerIDs().isEmpty() &&
                none->sidecarVersionIDs().isEmpty() && none->residualVersionIDs().isEmpty());
}

// Own lists win over providers; without a scan path a copy job from the folder is made, named
// after it, that never gets the file-ignore predicate; an empty list of files is accepted.
TEST(KXRegisterCopyJobsAndTasksOperation, OwnInputsWinAndAFolderGivesACopyJob)
{
    auto main = KXRegistrationTestModelManager::mainContext();
    const KXFolderRef project = kxStepsProject(main.get());
    const QString target = KPFolders::makeTemporaryFolder(QStringLiteral("steps"));
    const KPManagedObjectID destination = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(target, main.get());
    // Has to run before the job registration, which is given this operation and takes the blob ID
    // from it.
    auto options = std::make_shared<KXRegisterCopyOptionsOperation>(std::make_shared<KXGeneralCopyOptions>());
    options->setContext(main);
    options->start();
    ASSERT_FALSE(options->theCopyOptionBlobID().isNull());
    EXPECT_TRUE(std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(main->existingObjectWithPermanentID(options->theCopyOptionBlobID())));

    auto provider = std::make_shared<KXStepsProvider>(KXObjectIDList{project->objectID()});
    // The two empty lists are set, not absent. That difference is what the provider count below
    // tests: an empty list still counts as the operation's own input.
    auto operation = std::make_shared<KXRegisterCopyJobsAndTasksOperation>(KXObjectIDList{destination}, KXObjectIDList(), KXObjectIDList(),
                                                                           options, project->projectInfo()->objectID());
    // One provider serves both roles, so a single counter catches a question of either kind.
    operation->setVideoVersionProvider(provider);
    operation->setVideoResourceProvider(provider);
    operation->setSourceFolderID(project->objectID());
    operation->setDestinationFolderID(project->objectID());
    operation->setFileIgnorePredicate(QStringLiteral("name BEGINSWITH '.'"));
    operation->setContext(main);
    operation->start();
    EXPECT_FALSE(operation->isFailed()) << qPrintable(operation->error().localizedFailureReason());
    // Treating an empty list as missing would send the operation to a provider and raise this
    // count above 0.
    EXPECT_EQ(provider->asked.load(), 0) << "the own lists were set: the providers are not asked";
    const auto job = std::dynamic_pointer_cast<KXCopyJob>(main->existingObjectWithPermanentID(operation->jobID()));
    ASSERT_TRUE(job);
    // The cast to KXCopyJob alone does not exclude a more specific job type, so the offload kind
    // is ruled out separately.
    EXPECT_FALSE(std::dynamic_pointer_cast<KXOffloadJob>(job));
    // The project itself is the source folder here, so the job carries the project's name.
    EXPECT_EQ(job->name(), project->name());
    EXPECT_EQ(job->sourceFolder(), project);
    // No files were given, so the job is registered without any tasks below it.
    EXPECT_TRUE(job->children().isEmpty());
    EXPECT_EQ(job->project(), project->projectInfo());
    EXPECT_EQ(job->stateIdentifier(), QStringLiteral("com.korvane.workState.scheduled"));

    // Without a project the job is registered all the same, after the log line.
    auto appender = std::make_shared<KXCollectingAppender>();
    // Started only now, so the message can come from the second registration alone.
    appender->start();
    // Takes the blob ID directly instead of the options operation, which covers the other way of
    // handing over the options. The null last argument is the missing project.
    auto orphan = std::make_shared<KXRegisterCopyJobsAndTasksOperation>(KXObjectIDList{destination}, KXObjectIDList(), KXObjectIDList(),
                                                                        options->theCopyOptionBlobID(), KPManagedObjectID());
    orphan->setSourceFolderID(project->objectID());
    orphan->setContext(main);
    orphan->start();
    appender->stop();
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("Got empty projectInfoID.")), 0);
    EXPECT_FALSE(orphan->isFailed());
    const auto withoutProject = std::dynamic_pointer_cast<KXCopyJob>(main->existingObjectWithPermanentID(orphan->jobID()));
    ASSERT_TRUE(withoutProject);
    EXPECT_FALSE(withoutProject->project());
    // Saves rather than rolls back, to show that the store accepts a job without a project.
    ASSERT_TRUE(main->save());
    QDir(target).removeRecursively();
}
