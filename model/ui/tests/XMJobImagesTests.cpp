/*
 * Checks which factory images stand for activity jobs and tasks, and for tape changers, slots,
 * tapes and tape sets. Each test builds model objects, in a library fixture where they need a
 * context, asks XMThumbnail or XMTapeImages for the image and compares it with the factory's image
 * of the expected name. Two tests walk tables of cases, so a further state or type is one more
 * row. The test between them changes objects after they are made and also counts the change
 * notices for the image keys.
 */
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXChanger.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/XMImageFactory.h"
#include "model/ui/XMJobImages.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {
// The image is the factory's image of that name (the very same registered image), never null.
void xmJobImagesExpectImage(const QImage& image, const char* name)
{
    SCOPED_TRACE(name);
    // Null images all have the cache key 0, so two of them would pass the comparison below. A
    // fatal failure here leaves only this helper; the calling test goes on with its next check.
    ASSERT_FALSE(image.isNull());
    // Equal keys mean the same image data, which is stricter than equal pixels.
    EXPECT_EQ(image.cacheKey(), XMImageFactory::imageNamed(QString::fromUtf8(name)).cacheKey());
}
} // namespace

TEST(XMJobImages, StatusImagesOfJobsAndTasksByState)
{
    struct Case
    {
        // A row is picked by the state together with the restarted flag: the failed state occurs
        // twice and gives failure images without the flag, restart images with it. A null taskTiny
        // means that the task must have no tiny image at all.
        QString state;
        bool restarted;
        const char *task, *taskTiny, *jobBig, *jobTiny, *job;
    };
    const QString started = QStringLiteral("com.korvane.workState.started");
    const QString failed = QStringLiteral("com.korvane.workState.finishedUnsuccessfully");
    const Case cases[] = {
        {started, false, "task_running", "activityrunning", "activityrunning", "activityrunning_tiny", "job_running"},
        {failed, false, "task_failed", "activityfailed", "activityfailed", "activityfailed_tiny", "job_failed"},
        {failed, true, "task_restarted", "activityrestart", "activityrestart", "activityrestart_tiny", "activityrestart_tiny"},
        {QStringLiteral("com.korvane.workState.finishedSuccessfully"), false, "task_ok", "activityfinished",
         "activityfinished", "activityfinished_tiny", "job_ok"},
        {QStringLiteral("com.korvane.workState.scheduled"), false, "task_placeholder", nullptr, "activityrunning",
         "activityrunning_tiny", "job_placeholder"},
    };
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.state.toStdString() + (row.restarted ? " restarted" : ""));
        // Each row gets its own job and task, so no state is carried over from the row before,
        // though all share one context.
        const auto [job, task] = kxInsertJobAndTaskInState(c, row.state, row.restarted);
        xmJobImagesExpectImage(XMThumbnail::activityStatusIcon(*task), row.task);
        if (row.taskTiny)
            xmJobImagesExpectImage(XMThumbnail::tinyActivityStatusIcon(*task), row.taskTiny);
        else
            EXPECT_TRUE(XMThumbnail::tinyActivityStatusIcon(*task).isNull());
        xmJobImagesExpectImage(XMThumbnail::bigActivityStatusIcon(*job), row.jobBig);
        xmJobImagesExpectImage(XMThumbnail::tinyActivityStatusIcon(*job), row.jobTiny);
        xmJobImagesExpectImage(XMThumbnail::activityStatusIcon(*job), row.job);
    }
}

// A bound image view observes the image key: a state change announces it, and the image read
// then is the new state's.
TEST(XMJobImages, StatusImageFollowsTheState)
{
    struct XMJobImagesCounter : KPObject
    {
        QHash<QString, int> changes;
        // A key seen for the first time starts at 0 in the hash, so the first notice makes it 1.
        void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override { ++changes[keyPath]; }
    };
    KXLibraryFixture library;
    const auto [job, task] = kxInsertJobAndTaskInState(library.context.get(), QStringLiteral("com.korvane.workState.started"), false);
    xmJobImagesExpectImage(XMThumbnail::activityStatusIcon(*job), "job_running");
    xmJobImagesExpectImage(XMThumbnail::activityStatusIcon(*task), "task_running");

    auto counter = std::make_shared<XMJobImagesCounter>();
    // The observed keys are those of the images, while the code below sets the state and the
    // error: a notice arrives only if such a change is passed on to the image key.
    job->addObserver(counter.get(), QStringLiteral("activityStatusIcon"));
    task->addObserver(counter.get(), QStringLiteral("tinyActivityStatusIcon"));
    job->setState(KXWorkState::finishedSuccessfullyWorkState());
    task->setError(QStringLiteral("Read error")); // fails the task on its own
    // The observers were handed over as raw pointers, and the counter, declared last, is destroyed
    // before the job and the task; it has to be taken off while it still exists.
    job->removeObserver(counter.get(), QStringLiteral("activityStatusIcon"));
    task->removeObserver(counter.get(), QStringLiteral("tinyActivityStatusIcon"));
    // At least one notice is required; the exact number is left open, since one change may be
    // announced more than once.
    EXPECT_GE(counter->changes.value(QStringLiteral("activityStatusIcon")), 1);
    EXPECT_GE(counter->changes.value(QStringLiteral("tinyActivityStatusIcon")), 1);
    xmJobImagesExpectImage(XMThumbnail::activityStatusIcon(*job), "job_ok");
    xmJobImagesExpectImage(XMThumbnail::bigActivityStatusIcon(*job), "activityfinished");
    xmJobImagesExpectImage(XMThumbnail::tinyActivityStatusIcon(*task), "activityfailed");
}

TEST(XMJobImages, ChangerSlotTapeAndTapeSetIcons)
{
    xmJobImagesExpectImage(XMTapeImages::icon(KXChanger(QStringLiteral("Loader"), QStringLiteral("changer0"))),
                           "tape_loader.png");
    struct SlotCase
    {
        int type;
        const char* icon;
    };
    // Types 0 to 2 each have an icon; 7 stands for a type without one and must give a null image.
    for (const SlotCase& row : {SlotCase{0, "lto_regularSlot.png"}, SlotCase{1, "lto_drive.png"}, SlotCase{2, "lto_mailSlot.png"},
                                SlotCase{7, nullptr}}) {
        KXTapeSlot slot(QStringLiteral("Slot"));
        slot.setType(row.type);
        if (row.icon)
            xmJobImagesExpectImage(XMTapeImages::icon(slot), row.icon);
        else
            EXPECT_TRUE(XMTapeImages::icon(slot).isNull());
    }

    struct TapeCase
    {
        // Type 1 is set but has no image of its own, and no value means that the type is not set;
        // both must end at the unknown image.
        std::optional<qint64> type;
        const char *tape, *set;
    };
    const TapeCase cases[] = {
        {3, "LTO3.png", "LTO3set.png"},
        {4, "LTO4.png", "LTO4set.png"},
        {5, "LTO5.png", "LTO5set.png"},
        {1, "LTOunknown.png", "LTOunknown.png"},
        {std::nullopt, "LTOunknown.png", "LTOunknown.png"},
    };
    KXLibraryFixture library;
    for (const TapeCase& row : cases) {
        SCOPED_TRACE(row.type.value_or(-1));
        KXTapeRef tape = XMManagedObjectContext::insertNewTapeWithIdentifier(library.context.get(), QStringLiteral("A0001"));
        tape->setType(row.type);
        KXTapeSetRef set = XMManagedObjectContext::insertNewTapeSet(library.context.get());
        // The set is given no type here, so its icon has to follow from its one tape: type 4 gives
        // LTO4.png for the tape and LTO4set.png for the set.
        set->setTapes({tape});
        xmJobImagesExpectImage(XMTapeImages::icon(*tape), row.tape);
        xmJobImagesExpectImage(XMTapeImages::icon(*set), row.set);
    }
    // An empty set has no type: the unknown icon.
    xmJobImagesExpectImage(XMTapeImages::icon(*XMManagedObjectContext::insertNewTapeSet(library.context.get())),
                           "LTOunknown.png");
}
