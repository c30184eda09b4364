/*
 * Checks that the task factories turn lists of object IDs into tasks of the right kind, links and
 * order, and that they refuse incomplete input. The fixture fills a library, and a table of
 * deferred calls then runs against its one context. Each returned ID is looked up again and turned
 * into a line of text, which is compared with the row's expected lines. Since the rows share the
 * context, inserted objects are counted per row, and one save at the end covers what the rows left
 * behind.
 */
#include "jobs/registration/KXTaskFactory.h"
#include "jobs/registration/internal/KXRenderTaskFactory.h"
#include "jobs/registration/tests/KXJobObjectsTestSupport.h"
#include "model/KXArchive.h"
#include "model/KXArchiveTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXRestoreTask.h"
#include "model/KXTapeSet.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPPathString.h"
#include "platform/store/KPManagedObjectModel.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using KXTaskFactoryIDs = QList<KPManagedObjectID>;

// The objects of the fixture in a library of its own.
class KXTaskFactoriesTest : public ::testing::Test, protected KXJobObjectsFixture
{
protected:
    // A fatal failure here keeps the test body from running, so the test can rely on the fixture's
    // lists being filled.
    void SetUp() override { ASSERT_TRUE(make(library.context.get(), library.folder, "Feature")); }

    template <typename T> static KXTaskFactoryIDs ids(const QList<std::shared_ptr<T>>& objects)
    {
        return kxJobObjectIDs(objects);
    }
    static QString leaf(const QString& path) { return kpLastPathComponent(path); }

    // One line per task: its kind and what it links.
    QString describe(const KPManagedObjectID& id)
    {
        // The object is looked up by ID rather than passed in, so the text shows what the context
        // holds. "missing" and "unexpected ..." match no expected line and therefore appear as a
        // readable difference in the comparison.
        const KPManagedObjectRef object = library.context->existingObjectWithID(id);
        if (!object) return "missing";
        if (auto t = std::dynamic_pointer_cast<KXArchiveTask>(object))
            return "archive " + t->name() + " on " + t->tapeSet()->name();
        if (auto t = std::dynamic_pointer_cast<KXRestoreTask>(object))
            return "restore " + t->name() + " to " + t->destinationPath()->relativePath();
        // Only an absent resource is mentioned, so the plain line "verify A001C001.mov" also
        // proves that the link is set.
        if (auto t = std::dynamic_pointer_cast<KXVerifyTask>(object))
            return "verify " + t->name() + (t->verifyResource() ? "" : " without resource");
        // Only the last path component is shown, because the full path contains the library
        // folder. An unset replace flag reads as false and adds nothing.
        if (auto t = std::dynamic_pointer_cast<KXRelinkTask>(object))
            return "relink " + t->name() + " to " + leaf(t->verifyPath()->relativePath()) +
                   (t->replaceMissing().value_or(false) ? " replacing" : "");
        if (auto t = std::dynamic_pointer_cast<KXRenderTask>(object)) {
            // Names are joined in the order the task holds its resources, so a timeline's line
            // such as "A.mov+B.mov" checks the sequence as well as the members.
            QStringList names;
            for (const KXVideoResourceRef& r : t->sourceResources())
                names.append(leaf(r->relativePath()));
            // Every task holds copies of its own that belong to no project.
            int copies = 0;
            // A configuration counts only if it is not one of the fixture's originals and neither
            // it nor its preset belongs to a project. An original linked by mistake thus lowers
            // the number, and "2 copies" no longer matches.
            for (const KXRenderConfigurationRef& copy : t->renderConfigurations())
                if (!configurations.contains(copy) && !copy->project() && !copy->renderPreset()->project())
                    ++copies;
            return QStringLiteral("render %1 (%2 versions, %3 copies)")
                .arg(names.join('+'))
                .arg(t->sourceVersions().size())
                .arg(copies);
        }
        // The exact entity name is compared because a cast alone would also accept objects of
        // derived classes. This is how the "init" and "reset" tasks around archive and restore
        // work are recognised.
        if (object->entity()->name() == QLatin1String("ActivityTask"))
            return "changer " + std::dynamic_pointer_cast<KXActivityTask>(object)->name();
        return "unexpected " + object->entity()->name();
    }

    KXLibraryFixture library;
};

} // namespace

// Each row goes through the same steps: note the inserted count, collect the log during the call,
// check that the context is left idle, then check either the refusal or the described tasks. A row
// with a log text expects a refusal; one without expects a result.
TEST_F(KXTaskFactoriesTest, EachFactoryMakesItsTasksInOrder)
{
    KDManagedObjectContext* c = library.context.get();
    const KXTaskFactoryIDs res = ids(resources), ver = ids(versions), conf = ids(configurations);
    const KXTaskFactoryIDs twoRes = res.mid(0, 2), twoVer = ver.mid(0, 2);
    const QString found = QDir(library.folder).filePath("found");
    // These are only names inside the library folder; the test does not create the files.
    const QStringList paths{found + "/one.mov", found + "/two.mov", found + "/three.mov"};
    // Two rows expect this text: three resources against two versions, and both lists empty. In
    // the second the counts are equal at 0, yet the call must be refused with the same message.
    const QString countFailure = "failed to create render task, [videoResources count] != [videoVersions count]";
    // Expected lines follow the factories' nesting. Two resources and two tape sets give 2 x 2 = 4
    // archive tasks, both sets for the first resource before the second resource starts, and the
    // two changer tasks around them make 6 lines. Without resources the two changer tasks remain.
    const struct
    {
        const char* name;
        // The call is stored rather than made while the table is built, so the inserted count and
        // the log collector of a row are in place before its factory runs. An empty optional means
        // a refusal, which differs from a list without tasks.
        std::function<std::optional<KXTaskFactoryIDs>()> call;
        QStringList tasks; // empty with a log text: refused
        QString log = {};
    } cases[] = {
        {"archive: files outside, tape sets inside",
         [&] { return KXTaskFactory::archiveTaskIDsForVideoResourceIDs(twoRes, ids(tapeSets), c); },
         {"changer init", "archive A001C001.mov on SetA", "archive A001C001.mov on SetB", "archive A001C002.mov on SetA",
          "archive A001C002.mov on SetB", "changer reset"}},
        {"archive without files",
         [&] { return KXTaskFactory::archiveTaskIDsForVideoResourceIDs({}, ids(tapeSets), c); },
         {"changer init", "changer reset"}},
        {"archive with a resource that is gone",
         [&] { return KXTaskFactory::archiveTaskIDsForVideoResourceIDs({res[0], goneResourceID}, ids(tapeSets), c); },
         {},
         "Could not find every video resource and tape set of the archive tasks"},
        {"restore: archives outside, destinations inside",
         [&] { return KXTaskFactory::restoreTaskIDsForArchiveIDs(ids(archives), ids(destinations), c); },
         {"changer init", "restore ARC1.mov to Restore1", "restore ARC1.mov to Restore2", "restore ARC2.mov to Restore1",
          "restore ARC2.mov to Restore2", "changer reset"}},
        {"restore without archives",
         [&] { return KXTaskFactory::restoreTaskIDsForArchiveIDs({}, ids(destinations), c); },
         {"changer init", "changer reset"}},
        {"restore to a resource instead of a destination",
         [&] { return KXTaskFactory::restoreTaskIDsForArchiveIDs(ids(archives), {res[0]}, c); },
         {},
         "Could not find every archive and destination path of the restore tasks"},
        {"verify: one task per resource",
         [&] { return KXTaskFactory::verifyTaskIDsForVideoResourceIDs(res, c); },
         {"verify A001C001.mov", "verify A001C002.mov", "verify A001C003.mov"}},
        {"verify with a resource that is gone",
         [&] { return KXTaskFactory::verifyTaskIDsForVideoResourceIDs({goneResourceID}, c); },
         {},
         "Could not find every video resource of the verify tasks"},
        {"relink: resources and paths paired by position",
         [&] {
             // Position decides the pairing: the first resource goes with one.mov, the second with
             // two.mov, the third with three.mov. The true argument is what puts "replacing" into
             // the expected lines.
             return KXTaskFactory::relinkTaskIDsForVideoResourceIDs(res, paths, project->objectID(), true, c);
         },
         {"relink A001C001.mov to one.mov replacing", "relink A001C002.mov to two.mov replacing",
          "relink A001C003.mov to three.mov replacing"}},
        {"relink with fewer paths than resources",
         [&] {
             // Cutting the list to two paths leaves the third resource without a partner, so the
             // expected message carries both counts, 2 < 3.
             return KXTaskFactory::relinkTaskIDsForVideoResourceIDs(res, paths.mid(0, 2), project->objectID(), false, c);
         },
         {},
         "failed to create relink tasks, [verifyingPaths count] 2 < [videoResources count] 3"},
        {"render: one task per resource",
         [&] { return KXTaskFactory::renderTaskIDsForVideoResourceIDs(res, ver, conf, false, c); },
         {"render A001C001.mov (1 versions, 2 copies)", "render A001C002.mov (1 versions, 2 copies)",
          "render A001C003.mov (1 versions, 2 copies)"}},
        {"render as a timeline",
         [&] { return KXRenderTaskFactory::renderTaskIDsForVideoResourceIDs(res, ver, conf, true, c); },
         {"render A001C001.mov+A001C002.mov+A001C003.mov (3 versions, 2 copies)"}},
        {"render with three resources and two versions",
         [&] { return KXTaskFactory::renderTaskIDsForVideoResourceIDs(res, twoVer, conf, false, c); },
         {},
         countFailure},
        {"render without versions",
         [&] { return KXTaskFactory::renderTaskIDsForVideoResourceIDs({}, {}, conf, false, c); },
         {},
         countFailure},
        {"render with versions given as resources",
         [&] { return KXTaskFactory::renderTaskIDsForVideoResourceIDs(twoRes, twoRes, conf, false, c); },
         {},
         "Could not find every video resource, video version and render configuration of the render tasks"},
    };
    for (const auto& row : cases) {
        // Taken anew for each row, because tasks of earlier rows may still be among the context's
        // inserted objects.
        const qsizetype insertedBefore = c->insertedObjects().size();
        auto log = std::make_shared<KXCollectingAppender>();
        // The collector runs only around the call, so a message found in it belongs to this row
        // and not to the lookups that follow.
        log->start();
        const std::optional<KXTaskFactoryIDs> result = row.call();
        log->stop();
        // Checked before the two outcomes part, so a refusal too must leave no transaction open
        // and no lock held.
        EXPECT_TRUE(c->transactions().isEmpty()) << row.name;
        EXPECT_EQ(c->lockCount(), 0u) << row.name;
        if (!row.log.isEmpty()) {
            EXPECT_FALSE(result) << row.name;
            EXPECT_EQ(log->levelOfMessage(row.log), 0) << row.name;
            // A refusal must leave nothing half made: with one resource present and one gone, not
            // even the tasks of the present one may stay inserted.
            EXPECT_EQ(c->insertedObjects().size(), insertedBefore) << row.name;
            continue;
        }
        // Fatal, because the loop below dereferences the result; a failure here also skips the
        // remaining rows.
        ASSERT_TRUE(result) << row.name;
        QStringList described;
        for (const KPManagedObjectID& id : *result) {
            // The IDs must already be permanent when the factory returns, although the test itself
            // saves only after the last row.
            EXPECT_FALSE(id.isTemporaryID()) << row.name;
            described.append(describe(id));
        }
        // Whole lists are compared, so a missing, extra or misplaced task fails the row.
        EXPECT_EQ(described, row.tasks) << row.name;
    }
    // The originals keep their project; the copies made stay saveable.
    for (const KXRenderConfigurationRef& configuration : configurations)
        EXPECT_EQ(configuration->project(), project->projectInfo());
    // The save comes after the last row, so one invalid object left by any of the factories would
    // make it fail.
    EXPECT_TRUE(c->save());
}
