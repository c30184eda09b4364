/*
 * Builds a fresh library for each test, fills it with jobs in known states, and puts the shared
 * objects that the controllers rely on in place. The order matters: model access is set first, the
 * jobs are saved and old defaults cleared, and only then is the selection controller created and
 * made shared. A scripted presenter takes the place of real alerts and records them. The
 * destructor takes the shared objects out again, so that nothing points into a library that is
 * gone.
 */
#pragma once

// The activity tests' library of jobs with the work selection controller made shared over it.

#include "app/activity/KXReadFlagIconValueTransformer.h"
#include "app/activity/KXWorkHistoryViewController.h"
#include "app/activity/KXWorkQueueViewController.h"
#include "app/activity/KXWorkSelectionController.h"
#include "datastore/KDFetchUtility.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXWorkState.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Gives the identifier of a state, the form in which kxInsertJob takes it.
QString kxWorkStateID(const KXWorkStateRef& state)
{
    return state->identifier();
}

// A library with two scheduled copy jobs and a running offload, four succeeded and three failed
// copy jobs (the first two failed ones unread, every other finished one stored read), a finished
// render job and an archive job; the selection controller made shared over its main context.
struct KXWorkSelectionTest : public ::testing::Test
{
    KXWorkSelectionTest()
    {
        // Set before any job is inserted, and taken back in the destructor because the pointer
        // belongs to this fixture's library.
        KXJobsModelAccess::setModelManager(library.manager.get());
        auto* context = library.context.get();
        const QString scheduled = kxWorkStateID(KXWorkState::scheduledWorkState());
        const QString started = kxWorkStateID(KXWorkState::startedWorkState());
        const QString succeeded = kxWorkStateID(KXWorkState::finishedSuccessfullyWorkState());
        const QString failed = kxWorkStateID(KXWorkState::finishedUnsuccessfullyWorkState());
        for (int i = 0; i < 2; ++i)
            queue.append(kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), scheduled).first);
        // Ends up as queue[2], the only running job; queue[0] and queue[1] are scheduled.
        queue.append(kxInsertJob(context, QStringLiteral("OffloadJob"), QStringLiteral("CopyTask"), started).first);
        for (int i = 0; i < 4; ++i)
            succeededJobs.append(kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), succeeded).first);
        for (int i = 0; i < 3; ++i) {
            const auto [job, task] = kxInsertJob(context, QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), failed);
            task->setError(QStringLiteral("Read error"));
            // All three start unread; the loop further down sets the third to read, which gives
            // the tests their two unread failures.
            job->setReadFlag(false);
            failedJobs.append(job);
        }
        render = kxInsertJob(context, QStringLiteral("RenderJob"), QStringLiteral("RenderTask"), succeeded).first;
        // The one job without a task, which makes the flat list's length odd.
        archive = kxInsertJob(context, QStringLiteral("ArchiveJob"), QString(), succeeded).first;
        for (const KXActivityJobRef& job : succeededJobs + QList<KXActivityJobRef>{render, archive, failedJobs[2]})
            job->setReadFlag(true);
        // Saved before the controller exists, so that it starts from stored jobs and not from
        // pending changes.
        KPError error;
        EXPECT_TRUE(library.context->save(&error)) << error.description().toStdString();
        // Every test starts as a first launch: no stored filters, sort order or expanded rows.
        for (const QString& key : {KXWorkHistoryViewController::KXWorkHistoryReadFilterKey,
                                   KXWorkHistoryViewController::KXWorkHistoryStateFilterKey,
                                   KXWorkHistoryViewController::KXWorkHistoryDateFilterKey,
                                   QStringLiteral("NSTableView Sort Ordering WorkHistoryOutlineView"),
                                   QStringLiteral("NSOutlineView Items WorkHistoryOutlineView"),
                                   QStringLiteral("NSOutlineView Items WorkQueueOutlineView")})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
        controller = std::make_shared<KXWorkSelectionController>(library.context);
        controller->initSingleton();
        KXWorkSelectionController::setSharedController(controller);
        // The presenter is handed over to KPPresenter, so a plain pointer is kept first for
        // scripting answers and reading the recorded calls.
        auto presenterOwner = std::make_unique<KPScriptedPresenter>();
        presenter = presenterOwner.get();
        KPPresenter::install(std::move(presenterOwner));
    }
    ~KXWorkSelectionTest() override
    {
        // Ends the installed presenter's use, so the plain pointer must not be used after this.
        KPPresenter::install(nullptr);
        KXWorkSelectionController::setSharedController(nullptr);
        // The shared reference and this one are both let go while the library is still there,
        // since members are destroyed only after this body.
        controller.reset();
        KXJobsModelAccess::setModelManager(nullptr);
    }
    // Reads the job's effective state, which can be true while its stored readFlag is still false.
    // Tests compare the two to tell a mark in memory from a stored one.
    static bool isRead(const KXActivityJobRef& job) { return job->valueForKey(QStringLiteral("isRead")).toBool(); }
    static QVariantList values(const QList<KPObjectRef>& objects)
    {
        QVariantList list;
        for (const KPObjectRef& object : objects)
            list.append(kpObjectValue(object));
        return list;
    }
    // Asks the work-state controller on each call, so a value kept from before a change can be
    // compared with the one after it.
    quint64 unreadFailed() { return KXWorkStateController::sharedController().unreadFailedJobsCount(); }

    // Declared first and therefore destroyed last, after the job references and the controller
    // that depend on its context.
    KXLibraryFixture library;
    QList<KXActivityJobRef> queue, succeededJobs, failedJobs;
    KXActivityJobRef render, archive;
    std::shared_ptr<KXWorkSelectionController> controller;
    KPScriptedPresenter* presenter = nullptr;
};

} // namespace
