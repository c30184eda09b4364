/*
 * Runs the lookup functions on objects inserted into a temporary library. The first test asks the
 * same questions before and after a save, because an object that exists only in the context must
 * be found just as a stored one is. The others cover uid prefixes with accents and the special
 * folders, whose absence is logged. Every test opens its own library, so the expected counts are
 * exact.
 */
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXProjectInfo.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

TEST(KXLookups, FindObjectsByUidAcrossSubEntities)
{
    KXLibraryFixture library;
    auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    auto verify = library.insert<KXVerifyTask>(QStringLiteral("VerifyTask"));
    auto copy = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    // The two uids differ in case and part at the fifth character, e against F. The prefix
    // ABCDEF12 therefore fits only this one, while abcd fits both.
    copy->setUid(QStringLiteral("abcdef12-0000-0000-0000-000000000001"));
    auto other = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    other->setUid(QStringLiteral("ABCDFF12-0000-0000-0000-000000000002"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    auto paused = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    // Paused is the state that the queued-or-running lookup has to leave out, though the job is
    // not finished.
    paused->setStateIdentifier(QStringLiteral("com.korvane.workState.paused"));
    auto started = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    started->setStateIdentifier(KXWorkState::startedWorkState()->identifier());
    started->setStartDate(QDateTime::currentDateTimeUtc()); // a started job needs one to save
    started->setReadFlag(true);
    auto finished = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    finished->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
    finished->setFinishDate(QDateTime::currentDateTimeUtc());
    finished->setReadFlag(false);
    auto project = library.insert<KXFolder>(QStringLiteral("Folder"));
    // The project info is what makes a folder a project folder for projectFolderWithUID. The plain
    // folder below has none and is found only by folderWithUID.
    project->setProjectInfo(library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo")));
    auto plainFolder = library.insert<KXFolder>(QStringLiteral("Folder"));

    // The first round sees pending inserts, the second saved objects. The expectations are the
    // same for both.
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        if (saved) {
            ASSERT_TRUE(library.context->save());
        }
        KPManagedObjectContext* c = library.context.get();
        // The job was inserted as a CopyJob but is looked up as an activity job: a lookup on a
        // parent entity has to include its sub-entities.
        EXPECT_EQ(activityJobWithUID(c, job->uid()), job);
        EXPECT_EQ(activityTaskWithUID(c, verify->uid()), verify);
        EXPECT_EQ(verifyTaskWithUID(c, verify->uid()), verify);
        // The uid exists but belongs to a verify task, so the lookup for copy tasks must give
        // nothing rather than an object of another kind.
        EXPECT_FALSE(copyTaskWithUID(c, verify->uid()));
        EXPECT_EQ(versionWithUID(c, version->uid()), version);
        EXPECT_EQ(videoVersionWithUID(c, version->uid()), version);
        EXPECT_FALSE(relinkTaskWithUID(c, copy->uid()));
        EXPECT_EQ(projectFolderWithUID(c, project->uid()), project);
        EXPECT_FALSE(projectFolderWithUID(c, plainFolder->uid()));
        EXPECT_EQ(folderWithUID(c, plainFolder->uid()), plainFolder);

        const auto prefixed = copyTasksWithUIDPrefix(library.context.get(), QStringLiteral("ABCDEF12"));
        // The list itself can be absent, which is different from an empty one, so this is asserted
        // before it is dereferenced.
        ASSERT_TRUE(prefixed);
        ASSERT_EQ(prefixed->size(), 1);
        EXPECT_EQ(prefixed->first(), copy);
        const auto lower = copyTasksWithUIDPrefix(library.context.get(), QStringLiteral("abcd"));
        ASSERT_TRUE(lower);
        EXPECT_EQ(lower->size(), 2);

        const auto queued = queuedOrRunningActivityJobs(library.context.get());
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->size(), 2); // the new job (unscheduled) and the started one
        EXPECT_TRUE(queued->contains(job));
        EXPECT_TRUE(queued->contains(started));
        EXPECT_FALSE(queued->contains(paused));
        const auto unread = unreadActivityJobs(library.context.get());
        ASSERT_TRUE(unread);
        // The started job is marked read, and the new and paused jobs, whose flag is never set
        // here, are not reported either.
        EXPECT_EQ(*unread, QList<KXActivityJobRef>{finished});
    }
}

TEST(KXLookups, NonAsciiPrefixStillDecidedInMemory)
{
    KXLibraryFixture library;
    auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    // Without case and accents this uid and the next begin with the same three letters, so either
    // spelling of the prefix must find both tasks.
    task->setUid(QStringLiteral("\u00e9t\u00e9-0001"));
    auto plain = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    plain->setUid(QStringLiteral("ete-0002"));
    ASSERT_TRUE(library.context->save());
    const auto found = copyTasksWithUIDPrefix(library.context.get(), QStringLiteral("\u00c9T\u00c9"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2); // [cd]: case and diacritics ignored
    const auto ascii = copyTasksWithUIDPrefix(library.context.get(), QStringLiteral("ETE"));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->size(), 2); // the indexed range leaves non-ASCII rows to memory
}

TEST(KXLookups, MissingSpecialFoldersLogAtDebugLevel)
{
    KXLibraryFixture library;
    // start() uses shared_from_this, so the appender has to be owned by a shared_ptr and cannot be
    // a local object.
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    // A new library has no special folders. The lookup then gives null and writes a log entry.
    EXPECT_FALSE(XMSpecialObjects::projectsRootFolder(library.context.get()));
    EXPECT_FALSE(XMSpecialObjects::volumesRootFolder(library.context.get()));
    log->stop();
    // levelOfMessage gives -1 for a text that was not logged, so comparing with 3 checks both that
    // the entry exists and its level.
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("can't find projectsRootFolder")), 3);
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("can't find volumesRootFolder")), 3);

    auto jobs = library.insert<KXFolder>(QStringLiteral("Folder"));
    // The folder gets a type but no name: the type number is enough for globalJobsFolder to find
    // it.
    jobs->setFolderType(20010);
    EXPECT_EQ(XMSpecialObjects::globalJobsFolder(library.context.get()), jobs);
}
