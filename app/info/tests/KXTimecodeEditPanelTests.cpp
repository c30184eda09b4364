/*
 * Checks how a typed timecode is applied to the start, in point or out point of one or more video
 * versions. The fixture builds versions, opens a panel on them with a given key path, and reads
 * the resulting frame numbers back for comparison. The tests then cover conversion and limits,
 * undo, rejected text, colouring of the typed text and restriction to the current version.
 * Presenter, beep, undo manager and selection controller are shared by the whole process, so each
 * test sets up what it needs and the teardown resets it.
 */
#include "app/browser/KXTableLayoutSheet.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "datastore/KDManagedObject.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

namespace {

// The start belongs to the timecode range of the version's clip, so its path runs through both;
// the in and out points are keys of the version itself. panel() also picks the window to load by
// this difference.
const QString kStartTC = QStringLiteral("videoClip.timecodeRange.startTC");
const QString kInPointTC = QStringLiteral("inPointTC");
const QString kOutPointTC = QStringLiteral("outPointTC");

// Describes one version and its clip: the start is an absolute timecode frame, while in and out
// count from that start, with -1 for a point that is not set.
struct Clip
{
    double fps;
    qint64 frames;
    qint64 start = 0;
    qint64 in = -1;
    qint64 out = -1;
};

// The four numbers compared after an apply. Start and end are absolute and the end is inclusive;
// in and out are offsets from the start. At 25 fps, a start of 90000 and an in point of 50 mean
// 01:00:02:00.
struct Frames
{
    qint64 start;
    qint64 end;
    qint64 in;
    qint64 out;
    bool operator==(const Frames&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the four named numbers when a
// comparison fails, instead of raw bytes.
void PrintTo(const Frames& f, std::ostream* os)
{
    *os << "{start " << f.start << ", end " << f.end << ", in " << f.in << ", out " << f.out << "}";
}

// Versions of clips in a library in a temporary folder, a timecode panel over them and a
// scripted presenter.
class KXTimecodeEditPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto presenter = std::make_unique<KPScriptedPresenter>();
        // The plain pointer is taken before ownership moves to KPPresenter, because the tests
        // still have to queue answers and read calls.
        scripted = presenter.get();
        KPPresenter::install(std::move(presenter));
        // Silences the beep for the test and keeps the former handler for the teardown.
        previousBeep = kxSetTableLayoutBeep([] {});
        // The undo manager is shared, so leftovers from another test would upset the checks on
        // canUndo().
        KDUndoManager::sharedManager()->removeAllActions();
    }
    void TearDown() override
    {
        // A queued answer that was never used means an expected alert did not appear. This is
        // checked before the presenter is uninstalled, while the pointer is still good.
        EXPECT_FALSE(scripted->hasUnusedAnswers());
        // The shared selection controller outlives the fixture, so it must let go of a version
        // that belongs to this test's library.
        KXSelectionController::sharedController()->setCurrentVideoVersion(nullptr, false);
        kxSetTableLayoutBeep(previousBeep);
        KPPresenter::install(nullptr);
        KDUndoManager::sharedManager()->removeAllActions();
    }
    // Makes one version per description, each with a clip and range of its own. The rate is set on
    // the clip only.
    QList<KXVideoVersionRef> make(const QList<Clip>& clips)
    {
        QList<KXVideoVersionRef> versions;
        for (const Clip& c : clips) {
            auto clip = fixture.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setDuration(c.frames);
            clip->setFps(c.fps);
            auto range = fixture.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
            range->setStartFrame(c.start);
            // Inclusive end: 250 frames from 90000 end at 90249.
            range->setEndFrameInclusive(c.start + c.frames - 1);
            range->setDropFlag(false);
            clip->setTimecodeRange(range);
            auto version = fixture.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
            version->setVideoClip(clip);
            version->setInPoint(c.in);
            version->setOutPointInclusive(c.out);
            versions.append(version);
        }
        return versions;
    }
    // Opens a panel on the versions, with the first as the primary object. The caller then sets
    // the text and calls apply().
    std::shared_ptr<KXTimecodeEditPanelController> panel(const QList<KXVideoVersionRef>& versions, const QString& keyPath,
                                                         bool sequential)
    {
        auto controller = std::make_shared<KXTimecodeEditPanelController>(
            QString::fromLatin1(keyPath == kStartTC ? "KXTimecodeEditPanel" : "KXTimecodeNonSequentialEditPanel"));
        EXPECT_TRUE(controller->loadWindow());
        controller->setPanelTitle(QStringLiteral("Edit Timecode"));
        QVariantList objects;
        for (const KXVideoVersionRef& v : versions)
            objects.append(kpObjectValue(v));
        controller->setEditedObjects(objects);
        controller->setPrimaryEditedObject(objects.value(0));
        controller->setEditedKeyPath(keyPath);
        controller->setSupportsSequentialSuffix(false);
        controller->showPanel();
        // The window may come without this check box, so it is set only where it exists.
        if (controller->sequentialCheckboxButton())
            controller->sequentialCheckboxButton()->setChecked(sequential);
        return controller;
    }
    static Frames frames(const KXVideoVersionRef& v)
    {
        // An absent value reads as -99, which keeps it distinct from the stored -1 of an unset
        // point.
        const KXTimecodeRangeRef range = v->videoClip()->timecodeRange();
        return {range->startFrame().value_or(-99), range->endFrameInclusive().value_or(-99), v->inPoint().value_or(-99),
                v->outPointInclusive().value_or(-99)};
    }
    static QList<Frames> frames(const QList<KXVideoVersionRef>& versions)
    {
        QList<Frames> list;
        for (const KXVideoVersionRef& v : versions)
            list.append(frames(v));
        return list;
    }

    KXLibraryFixture fixture;
    KPScriptedPresenter* scripted = nullptr;
    std::function<void()> previousBeep;
};

} // namespace

// The text is converted at each clip's own rate: ten seconds are frame 240 at 24 fps and 250 at 25
// fps. Moving the start keeps the length and the offsets of the points, but an out point of 300 in
// a 250-frame clip is cut to 249. An in point before the start becomes 0, and one typed at the
// last frame becomes 248, which leaves a frame for the out point. An out point at or before in
// point 100 becomes 101.
TEST_F(KXTimecodeEditPanel, TypedTimecodesAtEachClipsRate)
{
    const struct
    {
        const char* name;
        QList<Clip> clips;
        QString keyPath;
        const char* typed;
        // When set, each clip starts right after the one before it: lengths 100, 50 and 75 from
        // frame 240 give starts of 240, 340 and 390. When off, all start at 240.
        bool sequential;
        QList<Frames> expected;
    } cases[] = {
        {"start at 25 fps", {{25, 250}}, kStartTC, "01:00:00:00", false, {{90000, 90249, -1, -1}}},
        {"sequential",
         {{24, 100}, {24, 50}, {24, 75}},
         kStartTC,
         "00:00:10:00",
         true,
         {{240, 339, -1, -1}, {340, 389, -1, -1}, {390, 464, -1, -1}}},
        {"not sequential",
         {{24, 100}, {24, 50}, {24, 75}},
         kStartTC,
         "00:00:10:00",
         false,
         {{240, 339, -1, -1}, {240, 289, -1, -1}, {240, 314, -1, -1}}},
        {"each its own rate", {{24, 100}, {25, 100}}, kStartTC, "00:00:10:00", false, {{240, 339, -1, -1}, {250, 349, -1, -1}}},
        {"unset points stay unset", {{25, 250, 0, -1, -1}}, kStartTC, "00:00:02:00", false, {{50, 299, -1, -1}}},
        {"set points stay inside", {{25, 250, 0, 10, 300}}, kStartTC, "00:00:02:00", false, {{50, 299, 10, 249}}},
        {"in point", {{25, 250, 90000}}, kInPointTC, "01:00:02:00", false, {{90000, 90249, 50, -1}}},
        {"in point before the start", {{25, 250, 90000}}, kInPointTC, "00:59:59:00", false, {{90000, 90249, 0, -1}}},
        {"in point at the last frame", {{25, 250, 90000}}, kInPointTC, "01:00:09:24", false, {{90000, 90249, 248, -1}}},
        {"out point at the in point", {{25, 250, 90000, 100}}, kOutPointTC, "01:00:04:00", false, {{90000, 90249, 100, 101}}},
        {"out point before the in point", {{25, 250, 90000, 100}}, kOutPointTC, "01:00:01:00", false, {{90000, 90249, 100, 101}}},
        {"out point at the second-to-last frame",
         {{25, 250, 90000, 100}},
         kOutPointTC,
         "01:00:09:23",
         false,
         {{90000, 90249, 100, 249}}},
        {"out point without in point", {{25, 250, 90000}}, kOutPointTC, "01:00:04:00", false, {{90000, 90249, -1, 100}}},
    };
    for (const auto& c : cases) {
        // Each case gets new versions, since apply() changes them in place.
        const QList<KXVideoVersionRef> versions = make(c.clips);
        auto controller = panel(versions, c.keyPath, c.sequential);
        controller->setNextStringValue(QString::fromLatin1(c.typed));
        controller->apply();
        EXPECT_EQ(frames(versions), c.expected) << c.name;
        EXPECT_FALSE(controller->window()->isVisible()) << c.name;
    }
}

// The in points differ from clip to clip, so the comparison after the undo would also notice
// points that were lost or mixed up.
TEST_F(KXTimecodeEditPanel, OneUndoRestoresASequentialApply)
{
    const QList<KXVideoVersionRef> versions = make({{24, 100, 5}, {24, 50, 7}, {24, 75, 9}});
    const QList<Frames> before = frames(versions);
    auto controller = panel(versions, kStartTC, true);
    controller->setNextStringValue(QStringLiteral("00:00:10:00"));
    controller->apply();
    // Makes sure the apply did something; otherwise the comparison after the undo would pass
    // trivially.
    ASSERT_NE(frames(versions), before);
    const auto undo = KDUndoManager::sharedManager();
    // The action carries the panel title given in panel().
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Timecode"));
    undo->undo();
    EXPECT_EQ(frames(versions), before);
    // One undo has emptied the stack, so the changes to all three versions were registered as a
    // single step.
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(KXTimecodeEditPanel, ATextThatIsNoTimecodeWarnsAndChangesNothing)
{
    const QList<KXVideoVersionRef> versions = make({{25, 250}});
    auto controller = panel(versions, kStartTC, false);
    controller->setNextStringValue(QStringLiteral("12:xx"));
    // The answer is queued ahead of apply(), which raises the alert while it runs.
    scripted->answerAlert(QStringLiteral("Error!"), KPAlertFirstButtonReturn);
    controller->apply();
    ASSERT_EQ(scripted->calls().size(), 1);
    const KPAlert& alert = scripted->calls().first().alert;
    EXPECT_EQ(alert.informativeText, QStringLiteral("Wrong timecode format"));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(frames(versions), (QList<Frames>{{0, 249, -1, -1}}));
    // The panel closes after rejected text too, and the next check shows that no undo step is left
    // behind.
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(KDUndoManager::sharedManager()->canUndo());
    // The colourised text: the part read as a point in time black, the rest red.
    const KPAttributedString coloured = controller->colorizedNextValue();
    ASSERT_TRUE(coloured.attributesAt(4).foregroundColor);
    EXPECT_EQ(coloured.attributesAt(4).foregroundColor->red, 1.0f);
}

TEST_F(KXTimecodeEditPanel, AValidTimecodeWithColonFramesIsNotRed)
{
    // "01:00:10:12" at 25 fps is frame 90262: accepted, and every character of it black.
    const QList<KXVideoVersionRef> versions = make({{25, 250}});
    auto controller = panel(versions, kStartTC, false);
    // One hour and ten seconds are 3610 s, and 3610 × 25 + 12 = 90262.
    controller->setNextStringValue(QStringLiteral("01:00:10:12"));
    const KPAttributedString coloured = controller->colorizedNextValue();
    for (qsizetype i = 0; i < coloured.length(); ++i) {
        // Asserted before the colour is dereferenced, as a character may carry none.
        ASSERT_TRUE(coloured.attributesAt(i).foregroundColor) << i;
        EXPECT_EQ(coloured.attributesAt(i).foregroundColor->red, 0.0f) << i;
    }
    controller->apply();
    EXPECT_EQ(frames(versions), (QList<Frames>{{90262, 90262 + 249, -1, -1}}));
}

TEST_F(KXTimecodeEditPanel, WithTheCheckBoxOffOnlyTheCurrentVersionChanges)
{
    const QList<KXVideoVersionRef> versions = make({{25, 250}, {25, 250}, {25, 250}});
    // The second version is made current while panel() passes the first as primary, so the result
    // shows which of the two the panel follows.
    KXSelectionController::sharedController()->setCurrentVideoVersion(versions.at(1), false);
    auto controller = panel(versions, kStartTC, false);
    controller->applyToSelectionCheckboxButton()->setChecked(false);
    // setChecked() does not emit clicked(), so the check box's action is called directly.
    controller->applyCheckbox();
    // isVisibleTo() asks whether the box would show within its window, whatever the state of the
    // window itself.
    EXPECT_FALSE(controller->sequentialCheckboxButton()->isVisibleTo(controller->window()));
    controller->setNextStringValue(QStringLiteral("00:00:04:00"));
    controller->apply();
    // Four seconds at 25 fps are frame 100, and the 250 frames then end at 349; both neighbours
    // keep their range.
    EXPECT_EQ(frames(versions), (QList<Frames>{{0, 249, -1, -1}, {100, 349, -1, -1}, {0, 249, -1, -1}}));
}
