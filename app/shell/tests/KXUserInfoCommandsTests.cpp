/*
 * Exercises the menu commands that act on the selected versions: flag, rating, label, scene, shot,
 * take and opening files. The fixture builds a small library, hands its selection controller to
 * the commands through replaceable services, and counts saves. A test selects versions, calls a
 * target directly or by action name, and then reads the clips, the number of saves and the undo
 * manager. Validity depends on the selection and, for some targets, on the pane of the centre
 * browser, both of which are followed by notification. The replaced services and providers are
 * shared by the process, so the fixture has to put them back.
 */
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/shell/KXAbstractActionTargetSelectedVersions.h"
#include "app/shell/KXAbstractActionTargetSelectedVideoVersions.h"
#include "app/shell/KXActionTargetLabel.h"
#include "app/shell/KXActionTargetOpen.h"
#include "app/shell/KXActionTargetSceneShotTake.h"
#include "app/shell/KXActionTargetUserInfo.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUClasses.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUndoManager.h"
#include "platform/desktop/KPWorkspaceOpen.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "utilities/operations/ui/KUActionDispatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The centre browser's pane, announced under "tabViewIndex" as the browser does.
class KXFakeCentreBrowser : public KPObject, public KXMainBrowserViewProtocol
{
    KP_OBJECT(KXFakeCentreBrowser)

public:
    int tabViewIndex() const override { return mIndex; }
    void setTabViewIndex(int index) override
    {
        // Observers of the key hear of a change through this pair of calls around the assignment.
        // Without them a target would keep the validity it worked out for the earlier pane.
        willChangeValueForKey(QStringLiteral("tabViewIndex"));
        mIndex = index;
        didChangeValueForKey(QStringLiteral("tabViewIndex"));
    }

private:
    // 1 is the table pane, on which the commands are enabled; 0 is the statistics pane.
    int mIndex = 1;
};

// Three clips with user info in one bin, the bin current, over the selection controller the
// commands use and a centre browser on its table pane; the library window holds the focus.
struct KXUserInfoCommandsTest : public ::testing::Test
{
    KXUserInfoCommandsTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        // The context gets an undo manager so that the tests can see that a command leaves nothing
        // on it.
        c->setUndoManager(std::make_shared<KPUndoManager>());
        KXFolderRef project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        for (int i = 0; i < 3; ++i) {
            auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
            clip->setUserInfo(library.library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
            clips.append(clip);
            // Each clip starts with one version, so versions[i] belongs to clips[i] and the tests
            // use the same index for both.
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        // The call returns the overrides that were in force, which the destructor needs to restore
        // them.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        // This provider and the next capture the fixture, so they must be reset before it goes
        // away.
        KXXandorackActionTarget::setCentreBrowserProvider([this] { return &browser; });
        KXXandorackActionTarget::setMainWindowProvider([this] { return &window; });
        library.select(bin);
        // Lets an empty selection stay empty; several tests rely on select({}) meaning that no
        // version is current.
        library.selection->setAllowNoCurrentVersion(true);
        select({});
        // Begun at the end, so the writes above are not counted. Only saves of this context reach
        // the counter.
        saved = KPNotificationObservation(KPManagedObjectContextDidSaveNotification, c,
                                          [this](const KPNotification&) { ++saves; });
    }
    ~KXUserInfoCommandsTest() override
    {
        // Runs before the members are destroyed, so no provider is left that points to a browser
        // or window already gone.
        KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
        KXXandorackActionTarget::setMainWindowProvider(nullptr);
        KXMainActionServices::setOverrides(previous);
    }
    // Selects the versions and forgets the undo entries of the set-up's own writes.
    void select(const QList<KXVersionRef>& selected)
    {
        library.selection->setSelectedVersions(selected);
        library.library.context->undoManager()->removeAllActions();
    }
    // A clip's user info is shared by its versions, so checks go by clip and not by version.
    KXUserInfoRef info(int i) const { return clips[i]->userInfo(); }
    bool canUndo() const { return library.library.context->undoManager()->canUndo(); }

    // Declared first and so destroyed last, after the clips, versions and observation that depend
    // on its context.
    KXVolumesTestLibrary library;
    KXFakeCentreBrowser browser;
    QWidget window;
    KXMainActionServices::Overrides previous;
    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    KPNotificationObservation saved;
    int saves = 0;
};

} // namespace

TEST(KXActionTargetRegistry, TheDispatcherMakesTheCommandTargetsInNameOrderAndNeverTheBases)
{
    // The dispatcher's lookup goes by name prefix and base class, so a target is found by being
    // registered and needs no list of its own.
    const QStringList names = KUClasses::allClassNamesWithAnyPrefixSubclassOfClass(
        {QStringLiteral("KXActionTarget"), QStringLiteral("VRActionTarget")}, QStringLiteral("KUActionTarget"));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    for (const char* name : {"KXActionTargetUserInfo", "KXActionTargetLabel", "KXActionTargetSceneShotTake",
                             "KXActionTargetLibrary", "KXActionTargetProject", "KXActionTargetVideoVersion"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    EXPECT_LT(names.indexOf(QStringLiteral("KXActionTargetLibrary")),
              names.indexOf(QStringLiteral("KXActionTargetProject")));
    KPClassRegistry& registry = KPClassRegistry::shared();
    for (const char* base : {"KXXandorackActionTarget", "KXAbstractActionTargetSelectedVersions",
                             "KXAbstractActionTargetSelectedVideoVersions"}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(base))) << base;
        // The shared bases are missing from the names and can't be created by name either, so the
        // dispatcher never makes one as a command target.
        EXPECT_EQ(registry.create<KUActionTarget>(QString::fromLatin1(base)), nullptr) << base;
    }
}

TEST_F(KXUserInfoCommandsTest, ValidityFollowsTheSelectionAndTheStatisticsPane)
{
    KXActionTargetUserInfo userInfo;
    KXActionTargetLabel label;
    KXActionTargetSceneShotTake sceneShotTake;
    // The user-info target waits for the first change; the others compute theirs at once.
    EXPECT_FALSE(userInfo.isValid());
    EXPECT_FALSE(label.isValid());
    EXPECT_FALSE(sceneShotTake.isValid());

    int posted = 0;
    // A null sender leaves the observation open to announcements from every target.
    KPNotificationObservation announcements(KUActionTargetStateCouldHaveBeenChangedNotification, nullptr,
                                            [&posted](const KPNotification&) { ++posted; });
    select({versions[0]});
    EXPECT_TRUE(userInfo.isValid());
    EXPECT_TRUE(label.isValid());
    EXPECT_TRUE(sceneShotTake.isValid());
    // Three targets are alive and each of them announces its change once.
    EXPECT_EQ(posted, 3);
    // Made while a version is selected, this one is valid without having seen a change. It stays
    // alive and announces too, which is why later counts are compared with an earlier value.
    KXActionTargetLabel labelMadeNow;
    EXPECT_TRUE(labelMadeNow.isValid());

    browser.setTabViewIndex(0);
    EXPECT_FALSE(userInfo.isValid());
    EXPECT_FALSE(label.isValid());
    // Scene, shot and take don't depend on the pane; only the user info and label targets are
    // disabled by it.
    EXPECT_TRUE(sceneShotTake.isValid());
    // An action is refused while its target is invalid, so key equivalents and menus agree.
    EXPECT_FALSE(userInfo.respondsToAction(QStringLiteral("increaseRating:")));
    // Another selection on the statistics pane enables them again, as does the table pane.
    select({versions[1]});
    EXPECT_TRUE(userInfo.isValid());
    EXPECT_TRUE(label.isValid());
    // Goes to the statistics pane and back, so that it is the return to the table pane that has to
    // enable the label target.
    browser.setTabViewIndex(0);
    browser.setTabViewIndex(1);
    EXPECT_TRUE(label.isValid());

    select({});
    EXPECT_FALSE(userInfo.isValid());
    EXPECT_FALSE(label.isValid());
    EXPECT_FALSE(sceneShotTake.isValid());
    // Selecting nothing twice changes no validity, so the second time must not post an
    // announcement.
    const int before = posted;
    select({});
    EXPECT_EQ(posted, before);
}

TEST_F(KXUserInfoCommandsTest, FlagFlagsAMixedSelectionAndUnflagsAFlaggedOne)
{
    KXActionTargetUserInfo target;
    // One flagged clip out of three makes the selection mixed. The command then flags the rest and
    // does not toggle each clip on its own.
    info(1)->setFlag(true);
    select(versions);
    const KPValidatedItem item(QStringLiteral("flag:"));
    // The flag item ignores the key window: no window holds the focus here.
    EXPECT_EQ(target.validateMenuItem(item), std::optional<bool>(true));
    // Unlike the flag item, the rating item is refused while the library window is not the key
    // window.
    EXPECT_EQ(target.validateMenuItem(KPValidatedItem(QStringLiteral("increaseRating:"))), std::optional<bool>(false));
    // The title names what the next call will do: "Flag" while a clip is still unflagged, "Unflag"
    // once all three are flagged.
    EXPECT_EQ(KXActionTargetUserInfo::flagTitle(), QStringLiteral("Flag"));

    // Selecting and setting up may save as well, so counting starts here.
    saves = 0;
    target.flag();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(info(i)->flag(), std::optional<bool>(true)) << i;
    EXPECT_EQ(KXActionTargetUserInfo::flagTitle(), QStringLiteral("Unflag"));
    target.flag();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(info(i)->flag(), std::optional<bool>(false)) << i;
    // Two calls over three clips give two saves, so a command saves once and not once for each
    // clip.
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(canUndo());

    select({});
    // The answer is a definite false, not an empty optional, which would mean that the target has
    // no say about the item.
    EXPECT_EQ(target.validateMenuItem(item), std::optional<bool>(false));
}

TEST_F(KXUserInfoCommandsTest, RatingsAndLabelsStopAtTheirBounds)
{
    KXActionTargetUserInfo userInfo;
    KXActionTargetLabel label;
    // Clip 0 starts at both upper bounds, 5 for ratings and 7 for labels. Clip 1 has neither value
    // set and clip 2 has a rating of 1.
    info(0)->setRating(5);
    info(0)->setLabel(7);
    info(2)->setRating(1);
    select({versions[0], versions[1], versions[2]});
    userInfo.increaseRating();
    label.increaseLabel();
    EXPECT_EQ(info(0)->rating(), std::optional<qint64>(5));
    EXPECT_EQ(info(0)->label(), std::optional<qint64>(7));
    // A value that was never set counts as 0, so one step up gives 1.
    EXPECT_EQ(info(1)->rating(), std::optional<qint64>(1));
    EXPECT_EQ(info(1)->label(), std::optional<qint64>(1));
    EXPECT_EQ(info(2)->rating(), std::optional<qint64>(2));

    select({versions[1]});
    // The first step takes clip 1 from 1 to 0 and the second has to stop there; the label below
    // does the same.
    userInfo.decreaseRating();
    userInfo.decreaseRating();
    label.decreaseLabel();
    label.decreaseLabel();
    EXPECT_EQ(info(1)->rating(), std::optional<qint64>(0));
    EXPECT_EQ(info(1)->label(), std::optional<qint64>(0));

    saves = 0;
    // The value is part of the action's name. tryToPerform returns true when the target has
    // carried the action out.
    EXPECT_TRUE(userInfo.tryToPerform(QStringLiteral("setRatingToFour:"), nullptr));
    EXPECT_TRUE(label.tryToPerform(QStringLiteral("setLabelTo6:"), nullptr));
    EXPECT_EQ(info(1)->rating(), std::optional<qint64>(4));
    EXPECT_EQ(info(1)->label(), std::optional<qint64>(6));
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(canUndo());
}

TEST_F(KXUserInfoCommandsTest, TwoVersionsOfOneClipStepItOnce)
{
    KXVersionRef second = XMManagedObjectContext::insertNewVersionWithResourceOwner(library.library.context.get(), clips[0],
                                                                                    bin->mediaBinInfo());
    // The selection controller has to learn of the new version before it can select it, hence the
    // save and the refresh.
    library.library.context->save();
    library.selection->updateVersions();
    KXActionTargetUserInfo userInfo;
    KXActionTargetLabel label;
    info(0)->setRating(2);
    select({versions[0], second});
    // Guards the test itself: with only one version selected, the single step below would prove
    // nothing.
    ASSERT_EQ(library.selection->selectedVersions()->size(), 2);
    userInfo.increaseRating();
    label.increaseLabel();
    // Stepping once for each version would give 4. The clip is stepped once, from 2 to 3.
    EXPECT_EQ(info(0)->rating(), std::optional<qint64>(3));
    EXPECT_EQ(info(0)->label(), std::optional<qint64>(1));
}

TEST_F(KXUserInfoCommandsTest, SceneShotAndTakeStepTheirLastSegment)
{
    KXActionTargetSceneShotTake target;
    select({versions[0]});
    struct Case
    {
        QString value, increased, decreased;
    };
    // The last run of digits is stepped as a number, so leading zeros are lost: "A07" gives "A8"
    // and "A6". A final letter is stepped within its case and stops at the ends of the alphabet,
    // so "3z" can't go up and "12A" can't go down. Numbers stop at 0, and an empty value becomes
    // "0" in both directions.
    const Case cases[] = {
        {QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("11")},
        {QStringLiteral("A07"), QStringLiteral("A8"), QStringLiteral("A6")},
        {QStringLiteral("12A"), QStringLiteral("12B"), QStringLiteral("12A")},
        {QStringLiteral("12C"), QStringLiteral("12D"), QStringLiteral("12B")},
        {QStringLiteral("3z"), QStringLiteral("3z"), QStringLiteral("3y")},
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")},
        {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")},
        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")},
        {QString(), QStringLiteral("0"), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        // Going up is tried on the take and going down on the scene, so that each step starts from
        // the value in the table and not from the result of the other.
        clips[0]->setTake(c.value);
        EXPECT_TRUE(target.tryToPerform(QStringLiteral("increaseTake:"), nullptr));
        EXPECT_EQ(clips[0]->take(), c.increased) << c.value.toStdString();
        clips[0]->setScene(c.value);
        target.decreaseValueForKey(QStringLiteral("scene"));
        EXPECT_EQ(clips[0]->scene(), c.decreased) << c.value.toStdString();
    }
    clips[0]->setShot(QStringLiteral("Z"));
    // Setting the shot directly left an undo entry, which has to go before canUndo can say
    // anything about the command.
    library.library.context->undoManager()->removeAllActions();
    target.increaseValueForKey(QStringLiteral("shot"));
    EXPECT_EQ(clips[0]->shot(), QStringLiteral("Z"));
    // At the bound the value stays as it is and the attempt leaves no undo entry.
    EXPECT_FALSE(canUndo());
}

TEST_F(KXUserInfoCommandsTest, PickUpPrefixesATakeOnceInOneTransaction)
{
    KXActionTargetSceneShotTake target;
    // The three takes cover the cases: "4" gets the prefix, "PU4" has it already and stays, and
    // the unset take becomes the bare "PU".
    clips[0]->setTake(QStringLiteral("4"));
    clips[1]->setTake(QStringLiteral("PU4"));
    select(versions);
    saves = 0;
    target.markAsPickUp();
    EXPECT_EQ(clips[0]->take(), QStringLiteral("PU4"));
    EXPECT_EQ(clips[1]->take(), QStringLiteral("PU4"));
    EXPECT_EQ(clips[2]->take(), QStringLiteral("PU"));
    // All three clips are handled in one transaction, so the count is 1 although two of them
    // changed.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(canUndo());
}

TEST_F(KXUserInfoCommandsTest, OpenReportsOfflineFilesBeforeThoseWithoutAnApplication)
{
    QTemporaryDir mounted;
    ASSERT_TRUE(mounted.isValid());
    const KXVolumeRef online = library.insertVolume(QStringLiteral("Card"), mounted.path());
    // The path below the temporary folder is never created, so this volume has nothing mounted
    // behind it.
    const KXVolumeRef unplugged = library.insertVolume(QStringLiteral("Gone"), mounted.path() + QStringLiteral("/none"), true);
    for (const KXVolumeRef& volume : {online, unplugged})
        volume->setPlaybackPriority(1);
    const QStringList names = {QStringLiteral("a.mov"), QStringLiteral("b.xyz"), QStringLiteral("c.mov")};
    for (int i = 0; i < 3; ++i) {
        // All three files are created in the mounted folder. "c.mov" is offline only because its
        // resource belongs to the unplugged volume.
        QFile file(mounted.filePath(names[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        auto resource = library.library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        // The path is relative to the volume yet starts with a slash.
        resource->setRelativePath(QLatin1Char('/') + names[i]);
        resource->setResourceType(1);
        resource->setOwner(clips[i]);
        resource->setVolume(i == 2 ? unplugged : online);
    }
    QStringList opened;
    // Takes the place of the desktop's opening of files: it notes the name and claims that no
    // application exists for ".xyz", so the result doesn't depend on the machine.
    KPWorkspace::setOpenFileFunction([&opened](const QString& path) {
        opened.append(QFileInfo(path).fileName());
        return path.endsWith(QLatin1String(".xyz")) ? KPWorkspace::OpenResult::NoApplication : KPWorkspace::OpenResult::Opened;
    });
    auto presenter = std::make_unique<KPScriptedPresenter>();
    // Kept before ownership moves to the presenter slot. It is valid until another presenter is
    // installed at the end of the test.
    KPScriptedPresenter* script = presenter.get();
    KPPresenter::install(std::move(presenter));
    // Answers are registered beforehand, so the two alerts return at once instead of waiting for a
    // user.
    script->answerAlert(QStringLiteral("Files Offline"), KPModalResponseOK);
    script->answerAlert(QStringLiteral("Files Unknown"), KPModalResponseOK);

    KXActionTargetOpen target;
    select(versions);
    EXPECT_TRUE(target.isValid());
    target.openInFinder();
    // The function refers to the local list of opened names, so it is removed as soon as the
    // command is done.
    KPWorkspace::setOpenFileFunction({});

    // The offline "c.mov" is sorted out before anything is opened, while "b.xyz" is tried and then
    // fails.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("a.mov"), QStringLiteral("b.xyz")}));
    ASSERT_EQ(script->calls().size(), 2);
    // The total counts the whole selection, offline file included, so both alerts speak of 1 of 3.
    EXPECT_EQ(script->calls()[0].alert.informativeText,
              QStringLiteral("1 of 3 file(s) could not be opened, since they are offline"));
    EXPECT_EQ(script->calls()[1].alert.messageText, QStringLiteral("Files Unknown"));
    EXPECT_EQ(script->calls()[1].alert.informativeText,
              QStringLiteral("1 of 3 file(s) could not be opened, since no suitable application could be found"));
    EXPECT_EQ(script->calls()[0].alert.buttons, QStringList{QStringLiteral("Ok")});
    EXPECT_EQ(script->calls()[0].alert.style, KPAlertStyle::Critical);
    // Both scripted answers were used, so both alerts did appear.
    EXPECT_FALSE(script->hasUnusedAnswers());
    // Deletes the scripted presenter, so script must not be used after this.
    KPPresenter::install(nullptr);
}
