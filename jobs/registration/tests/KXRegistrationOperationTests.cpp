/*
 * Checks what a registration operation does around its work: it takes a handed-in context or
 * creates one, locks it, saves or leaves the changes alone, fails and tears down. A probe
 * operation opens the scope guard, records what it sees, runs a lambda supplied by the test and
 * ends the guard. The tests then compare those records with the state left on the operation, on
 * its context and in the main context. A last test covers how provider kinds are found by cast and
 * through links that do not own their provider.
 */
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "jobs/registration/KXRegistrationProviders.h"
#include "jobs/registration/tests/KXRegistrationTestSupport.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXModelErrors.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/store/KPFetchRequest.h"

#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A registration whose work is the test's: the work runs between the scope guard's set-up and
// tear-down, and may throw.
class KXRegistrationProbeOperation : public KXRegistrationOperation
{
    KP_OBJECT(KXRegistrationProbeOperation)
public:
    // May be empty, in which case main only sets up and tears down. The test lambdas capture
    // locals by reference, so the operation must be finished before those locals go out of scope.
    std::function<void(KXRegistrationProbeOperation&, KDManagedObjectContext*)> work;
    // For comparison only: a bare pointer does not keep a created context alive after the run.
    KDManagedObjectContext* seenContext = nullptr;
    QString seenTransactionName;
    bool seenCreated = false;
    quint64 seenLockCount = 0;
    void main() override
    {
        // Has to come first, because the context, the created flag and the transaction read below
        // are the guard's set-up.
        ContextScope scope(*this);
        seenContext = scope.context();
        seenCreated = isCreatedContext();
        // Without a transaction the name stays empty, which is how the handed-in test recognises
        // that none was opened.
        if (transaction())
            seenTransactionName = transaction()->name();
        // Read before the work runs, so the count shows the guard's lock and nothing the work
        // might add.
        if (seenContext)
            seenLockCount = seenContext->lockCount();
        if (work)
            work(*this, scope.context());
        // Reached only when the work returns normally. A throwing work skips this line, and the
        // tear-down then depends on the exception unwinding through the guard.
        scope.end();
    }
};

// Adopts the sidecar-version kind only.
class KXRegistrationSidecarsOnly : public KUOperation, public KXSidecarVersionProvider
{
public:
    KXObjectIDList versionIDs() const override { return {}; }
    KXObjectIDList sidecarVersionIDs() const override { return {}; }
};

// Counts exact name matches as the given context sees them, so asking the main context also shows
// whether another context's save has arrived there. Projects are found too, since they are stored
// as folders.
qsizetype kxRegistrationFoldersNamed(KDManagedObjectContext* context, const QString& name)
{
    KPFetchRequest request(QStringLiteral("Folder"));
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name == %@"), {name}));
    return context->executeFetchRequest(request).size();
}

// The fresh UUID keeps projects saved by earlier tests or rounds out of the counts.
QString kxRegistrationUniqueName(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(KXRegistrationOperation, HandedInContextIsLockedAndOnlyUnlockedNothingSaved)
{
    auto main = KXRegistrationTestModelManager::mainContext();
    const QString name = kxRegistrationUniqueName("handed-in ");
    auto operation = std::make_shared<KXRegistrationProbeOperation>();
    operation->setContext(main);
    operation->work = [&](KXRegistrationProbeOperation&, KDManagedObjectContext* context) {
        XMManagedObjectContext::insertNewProjectWithName(context, name);
    };
    operation->start();
    EXPECT_EQ(operation->seenContext, main.get());
    EXPECT_FALSE(operation->seenCreated);
    EXPECT_TRUE(operation->seenTransactionName.isEmpty()) << "no transaction on a handed-in context";
    // Exactly 1 means the guard locked once and the context was not locked beforehand.
    EXPECT_EQ(operation->seenLockCount, 1u);
    EXPECT_EQ(main->lockCount(), 0u) << "unlocked again";
    EXPECT_EQ(operation->context(), main) << "a handed-in context stays set";
    EXPECT_TRUE(main->hasChanges()) << "the operation leaves saving to the context's owner";
    // Comes after the hasChanges check, and drops the pending project so that it cannot be saved
    // along with a later test's changes.
    main->rollback();
}

TEST(KXRegistrationOperation, CreatedContextIsNamedAfterTheClassSavedAndDeregistered)
{
    const QString name = kxRegistrationUniqueName("created ");
    auto operation = std::make_shared<KXRegistrationProbeOperation>();
    // Keeps the created context alive for the checks. It has to be picked up inside the work,
    // because the operation no longer holds it after the tear-down.
    std::shared_ptr<KDManagedObjectContext> created;
    operation->work = [&](KXRegistrationProbeOperation& self, KDManagedObjectContext* context) {
        created = self.context();
        XMManagedObjectContext::insertNewProjectWithName(context, name);
    };
    ASSERT_TRUE(kxRegistrationRunChain({operation}));
    ASSERT_TRUE(created);
    EXPECT_TRUE(operation->seenCreated);
    EXPECT_EQ(created->name(), QStringLiteral("KXRegistrationProbeOperation"));
    EXPECT_EQ(operation->seenTransactionName, QStringLiteral("KXRegistrationProbeOperation"));
    EXPECT_FALSE(operation->context()) << "context reads nil after the tear-down";
    EXPECT_FALSE(operation->transaction());
    EXPECT_FALSE(created->hasChanges());
    EXPECT_TRUE(created->transactions().isEmpty());
    EXPECT_EQ(created->lockCount(), 0u);
    // Asks the main context rather than the created one: a count of 1 needs both the save and the
    // merge.
    EXPECT_EQ(kxRegistrationFoldersNamed(KXRegistrationTestModelManager::mainContext().get(), name), 1)
        << "saved and merged into the main context before the waiter returned";
}

// An exception in the work: the item under way is rolled back, what came before is saved, the
// context is ended and deregistered (or unlocked), and the operation fails; a dependant never runs.
TEST(KXRegistrationOperation, EscapingExceptionDiscardsTheCurrentItemEndsTheContextAndFails)
{
    for (const bool handedIn : {false, true}) {
        SCOPED_TRACE(handedIn ? "handed-in context" : "created context");
        auto main = KXRegistrationTestModelManager::mainContext();
        // New names in each round: the created-context round leaves its kept project saved, and a
        // reused name would then count twice.
        const QString kept = kxRegistrationUniqueName("kept ");
        const QString half = kxRegistrationUniqueName("half ");
        auto operation = std::make_shared<KXRegistrationProbeOperation>();
        if (handedIn)
            operation->setContext(main);
        std::shared_ptr<KDManagedObjectContext> used;
        operation->work = [&](KXRegistrationProbeOperation& self, KDManagedObjectContext* context) {
            used = self.context();
            {
                // The inner braces close this item before the next one opens, so the later
                // exception finds only the second item under way.
                KXRegistrationOperation::ItemScope item(context);
                XMManagedObjectContext::insertNewProjectWithName(context, kept);
                item.keep();
            }
            // Never reaches keep(), so its insert is discarded when the exception unwinds through
            // it.
            KXRegistrationOperation::ItemScope item(context);
            XMManagedObjectContext::insertNewProjectWithName(context, half);
            // A lower bound, since inserting a project can bring further objects with it, such as
            // its project info.
            EXPECT_GE(item.insertedCount(), 1);
            KPException::raise(KPGenericException, QStringLiteral("the probe broke"));
        };
        auto dependant = std::make_shared<KUOperation>();
        dependant->addDependency(operation);
        // True although one operation fails and the other never runs, so the result says that the
        // chain came to rest, not that it succeeded.
        ASSERT_TRUE(kxRegistrationRunChain({operation, dependant}));
        EXPECT_TRUE(operation->isFailed());
        EXPECT_TRUE(operation->error().localizedFailureReason().contains(QStringLiteral("the probe broke")));
        EXPECT_FALSE(dependant->isFinished());
        EXPECT_TRUE(dependant->isDropped());
        ASSERT_TRUE(used);
        EXPECT_EQ(used->lockCount(), 0u);
        EXPECT_TRUE(used->transactions().isEmpty());
        // These counts must precede the rollback below, which would also drop a kept project still
        // pending in the handed-in context.
        EXPECT_EQ(kxRegistrationFoldersNamed(main.get(), kept), 1);
        EXPECT_EQ(kxRegistrationFoldersNamed(main.get(), half), 0) << "the half-registered item is gone";
        if (handedIn) {
            EXPECT_EQ(operation->context(), main);
            main->rollback();
        } else {
            EXPECT_FALSE(operation->context());
            EXPECT_FALSE(used->hasChanges());
        }
    }
}

TEST(KXRegistrationOperation, FailureHelperLogsThenFailsInTheRegistrationDomain)
{
    auto appender = std::make_shared<KXCollectingAppender>();
    // Collecting must be on before the operation starts and is stopped before the messages are
    // read.
    appender->start();
    auto operation = std::make_shared<KXRegistrationProbeOperation>();
    operation->setContext(KXRegistrationTestModelManager::mainContext());
    operation->work = [](KXRegistrationProbeOperation& self, KDManagedObjectContext*) {
        self.failWithLoggedError(QStringLiteral("nothing to register"));
    };
    operation->start();
    appender->stop();
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("nothing to register")), 0);
    ASSERT_TRUE(operation->isFailed());
    EXPECT_EQ(operation->error().domain(), KXErrorDomain);
    EXPECT_EQ(operation->error().code(), 0);
    EXPECT_EQ(operation->error().localizedFailureReason(), QStringLiteral("nothing to register"));
}

TEST(KXRegistrationProviders, KindsConformThroughTheirBaseAndAGoneProviderIsNil)
{
    auto sidecars = std::make_shared<KXRegistrationSidecarsOnly>();
    // Starting from the operation base makes the casts below cross to the provider interfaces at
    // run time, knowing nothing of the concrete class.
    KPOperation* operation = sidecars.get();
    EXPECT_TRUE(dynamic_cast<KXVersionProvider*>(operation));
    EXPECT_TRUE(dynamic_cast<KXSidecarVersionProvider*>(operation));
    EXPECT_FALSE(dynamic_cast<KXVideoVersionProvider*>(operation));
    EXPECT_FALSE(dynamic_cast<KXResourceOwnerProvider*>(operation));

    KXProviderLink<KXVersionProvider> versions(sidecars);
    KXProviderLink<KXFolderProvider> folders(sidecars);
    EXPECT_TRUE(versions.get());
    EXPECT_FALSE(folders.get()) << "an operation that does not provide the kind counts as nil";
    // Drops the last owning reference. The links must not keep the provider alive, and the bare
    // operation pointer must not be used from here on.
    sidecars.reset();
    EXPECT_FALSE(versions.get()) << "a provider that is gone counts as nil";
}
