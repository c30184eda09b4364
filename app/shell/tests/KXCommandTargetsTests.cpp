// The command targets behind the application object: dispatch and validity across windows, the
// thumbnail, view, window, wizard, offload and report commands.
#include "app/browser/KXMainActionServices.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/shell/KXActionTargetLibrary.h"
#include "app/shell/KXActionTargetOffload.h"
#include "app/shell/KXActionTargetReportExport.h"
#include "app/shell/KXActionTargetThumbnails.h"
#include "app/shell/KXActionTargetViews.h"
#include "app/shell/KXActionTargetWindows.h"
#include "app/shell/KXActionTargetWizards.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "ui/kit/KIControlEnablement.h"
#include "utilities/operations/ui/KUActionDispatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The centre browser's pane and its hidePlayer:, counted.
class KXCommandsFakeBrowser : public KPResponder, public KXMainBrowserViewProtocol
{
public:
    KXCommandsFakeBrowser()
    {
        // Stands at the receiving end of the player hiding that some commands do first, so a test
        // reads from the counter how often a command asked for it.
        setActionHandler(QStringLiteral("hidePlayer:"), [this](QObject*) { ++hidden; });
    }
    int tabViewIndex() const override { return mIndex; }
    void setTabViewIndex(int index) override
    {
        // The two notifications bracket the assignment, so observers of the key learn of a pane
        // change made here as they would from a real browser. Assigning without them would leave
        // the tests' pane switches unnoticed by anything that observes.
        willChangeValueForKey(QStringLiteral("tabViewIndex"));
        mIndex = index;
        didChangeValueForKey(QStringLiteral("tabViewIndex"));
    }
    int hidden = 0;

private:
    // Starts on 1 because pane 0 is the statistics pane, where the dispatch test expects label
    // commands to be disabled.
    int mIndex = 1;
};

// A wizard or sheet of a class the tests stand in for: it answers its start action by noting it.
class KXCommandsFakeWizard : public KPResponder
{
public:
    // Keeps the pointer to the list, not a copy, so the list has to outlive the wizard. The note
    // is written when the action arrives, not on construction: a wizard that is made but not
    // started leaves no entry.
    KXCommandsFakeWizard(const QString& className, const QString& startAction, QStringList* started)
    {
        setActionHandler(startAction, [className, started](QObject*) { started->append(className); });
    }
};

// The report sheet, its format enumeration kept in the defaults as the real one's.
class KXCommandsFakeReportSheet : public KPObject, public KXReportExportSheet
{
public:
    // The title is the key by which the report test scripts its answers to this sheet; the two
    // strings have to stay equal.
    KXCommandsFakeReportSheet() { mWindow.setWindowTitle(QStringLiteral("Export Reports")); }
    KXReportExportViewFormatTab& formatTab() override { return *mTab; }
    QWidget* window() override { return &mWindow; }

private:
    // Created from the same defaults key that the report test reads, which is how that test learns
    // the format in force while the sheet is open.
    std::shared_ptr<KXReportExportViewFormatTab> mTab =
        KUEnum::create<KXReportExportViewFormatTab>(KXReportExportViewFormatTabDefaultsKey);
    QWidget mWindow;
};

// A library with project "Feature" (its camera rolls and volumes folders), a bin "A" with two
// clips, an empty bin "Empty" and a grade bin; the fake browser on its table pane, a test
// player and a library window; the wizards' classes made by the fakes.
struct KXCommandTargetsTest : public ::testing::Test
{
    KXCommandTargetsTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        empty = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Empty"));
        gradeBin = XMManagedObjectContext::insertNewGradeBinWithParent(c, project, QStringLiteral("Grades"));
        library.insertClip(bin);
        library.insertClip(bin);
        // The call returns the overrides that were in force; they are kept so that the destructor
        // can put them back.
        previous = KXMainActionServices::setOverrides({library.selection, nullptr, nullptr, {}});
        KXXandorackActionTarget::setCentreBrowserProvider([this] { return &browser; });
        KXXandorackActionTarget::setMainWindowProvider([this] { return &window; });
        KXXandorackActionTarget::setPlayerProvider([this] { return &player; });
        // Gives three kinds of answer. A refused class yields an optional that holds a null
        // object, a known class yields a new fake, and an unknown class yields an empty optional.
        // The refusal is looked up first, so a class that is also in startActions can still be
        // refused, as the offload test does.
        KXXandorackActionTarget::setObjectFactory([this](const QString& className) -> std::optional<std::shared_ptr<KPObject>> {
            if (refused.contains(className))
                return std::shared_ptr<KPObject>();
            if (className == QLatin1String("KXReportExportSheetController"))
                return std::make_shared<KXCommandsFakeReportSheet>();
            if (!startActions.contains(className))
                return std::nullopt;
            return std::make_shared<KXCommandsFakeWizard>(className, startActions.value(className), &started);
        });
        auto* layout = new QVBoxLayout(&window);
        mainField = new QLineEdit(&window);
        layout->addWidget(mainField);
        library.selection->setAllowNoCurrentVersion(true);
        library.select(bin);
    }
    // Runs even when an assertion has ended a test early, so the cleanup belongs here and not at
    // the end of the tests. The body runs before the members are destroyed; the providers are gone
    // while browser, window and player still exist.
    ~KXCommandTargetsTest() override
    {
        KXXandorackActionTarget::setCentreBrowserProvider(nullptr);
        KXXandorackActionTarget::setMainWindowProvider(nullptr);
        KXXandorackActionTarget::setPlayerProvider(nullptr);
        KXXandorackActionTarget::setObjectFactory(nullptr);
        KXMainActionServices::setOverrides(previous);
        // Drops the scripted presenter that the report test installs, so it does not carry over to
        // the next test.
        KPPresenter::install(nullptr);
    }
    // Reads the versions the current folder offers, not the selected ones, so it still returns
    // both clips after the selection was emptied. With no list it returns an empty one; callers
    // that index it need bin as the current folder.
    QList<KXVersionRef> binVersions() const { return library.selection->versions().value_or(QList<KXVersionRef>()); }
    // Gives the field of the window the focus; false where the platform gives none.
    static bool focus(QWidget* top, QLineEdit* field)
    {
        // A hidden widget cannot hold the focus, so the window is shown and activated first. The
        // events are then processed before the comparison, since activation may arrive only
        // through the event loop.
        top->show();
        QApplication::setActiveWindow(top);
        field->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == field;
    }
    bool focusMain() { return focus(&window, mainField); }
    static QStringList usageKeys()
    {
        // Callers filter these keys by substring and compare the number of matches, so a new key
        // that contains an expected one would upset their counts.
        QStringList keys;
        for (const QVariant& row : KLUsageLogger::sharedUsageLogger().updaterProfileData())
            keys.append(row.toMap().value(QStringLiteral("key")).toString());
        return keys;
    }

    KXVolumesTestLibrary library;
    KXCommandsFakeBrowser browser;
    QWidget window;
    // Owned by window through Qt's parent link; not deleted here.
    QLineEdit* mainField = nullptr;
    KXTestPlaybackController player;
    KXMainActionServices::Overrides previous;
    KXFolderRef project, bin, empty, gradeBin;
    // Maps each fake wizard's class to the action it answers. A command that sends a different
    // start action leaves started unchanged, so the tests check the pairing of class and action as
    // well as the class.
    QHash<QString, QString> startActions = {
        {QStringLiteral("KXBackupWizard"), QStringLiteral("startCopyBinWizard:")},
        {QStringLiteral("KXRelinkWizard"), QStringLiteral("startWizard:")},
        {QStringLiteral("KXArchiveWizard"), QStringLiteral("startArchiveBinWizard:")},
        {QStringLiteral("KXOffloadMediaWizard"), QStringLiteral("startWizard:")},
        {QStringLiteral("KXALEExportWizard"), QStringLiteral("startWizard:")},
        {QStringLiteral("KXRenderJobCreationWizard"), QStringLiteral("startWizard:")},
    };
    QStringList refused;
    QStringList started;
};

} // namespace

TEST_F(KXCommandTargetsTest, DispatchFollowsTheKeyWindowTheSelectionAndThePanes)
{
    // The launch notification is handed over directly, before the first lookup. The lookups below
    // then go through KPApplication, not through this object.
    KUActionDispatch dispatch;
    dispatch.applicationDidFinishLaunching(KPNotification{KPApplicationDidFinishLaunchingNotification});
    // Windows the focus can be in besides the library window.
    QWidget playerWindow;
    auto* playerLayout = new QVBoxLayout(&playerWindow);
    KXTestPlaybackController fullScreen(&playerWindow);
    playerLayout->addWidget(fullScreen.getView());
    auto* playerField = new QLineEdit(&playerWindow);
    playerLayout->addWidget(playerField);
    auto* hud = new KXHUDWindow(&window);
    auto* hudField = new QLineEdit(hud);
    QWidget preferences;
    auto* preferencesField = new QLineEdit(&preferences);
    QWidget sheet(&window, Qt::Sheet);
    auto* sheetField = new QLineEdit(&sheet);
    // Without real focus the cases below would say nothing about dispatch, so the test is reported
    // as skipped and not as failed.
    if (!focusMain())
        GTEST_SKIP() << "the platform gives no window the focus";

    enum Where { Main, Player, HUD, Preferences, Sheet, None };
    const auto moveFocus = [&](Where where) {
        switch (where) {
        case Main:
            return focusMain();
        case Player:
            return focus(&playerWindow, playerField);
        case HUD:
            // The library window is activated first and the HUD is only shown over it, with no
            // activation of its own. That differs from the player, preferences and sheet cases,
            // which make their window the active one.
            focusMain();
            hud->show();
            hudField->setFocus();
            return QApplication::focusWidget() == hudField;
        case Preferences:
            return focus(&preferences, preferencesField);
        case Sheet:
            return focus(&sheet, sheetField);
        case None:
            // The focus widget may already be null, which counts as success here too.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            return QApplication::focusWidget() == nullptr;
        }
        return false;
    };
    // Works as a menu would: finds the target for the action, then asks whether the item is valid
    // on it. No target at all counts as disabled, so a false result does not tell which of the two
    // steps said no.
    const auto enabled = [](const char* action) {
        KPApplication& application = KPApplication::shared();
        const KPValidatedItem item{QString::fromLatin1(action)};
        KPResponder* target = application.targetForAction(item.action);
        return target && application.validateItem(item, target);
    };
    // Neighbouring rows mostly differ in one column, so a failure points at its cause. With the
    // player hidden, for example, setCurrentFrameAsThumbnail: is off while
    // saveCurrentFrameAsStillImage: stays on, even with nothing selected. From the preferences
    // window setLabelTo1: is off, yet showLibraryWindow: still works.
    const struct
    {
        Where where;
        bool selected;
        int pane;
        bool playerShown;
        const char* action;
        bool expected;
    } cases[] = {
        {Main, true, 1, true, "setLabelTo1:", true},
        {Main, true, 0, true, "setLabelTo1:", false}, // the statistics pane
        {Main, false, 1, true, "setLabelTo1:", false},
        {Main, true, 1, true, "openInFinder:", true},
        {Main, true, 0, true, "openInFinder:", false},
        {Main, true, 1, false, "setCurrentFrameAsThumbnail:", false},
        {Main, true, 1, false, "saveCurrentFrameAsStillImage:", true},
        {Main, false, 1, false, "saveCurrentFrameAsStillImage:", true}, // ungated
        {Main, true, 1, true, "setCurrentFrameAsThumbnail:", true},
        {Player, true, 3, true, "setCurrentFrameAsThumbnail:", true},
        {HUD, true, 3, true, "setLabelTo1:", true},
        {HUD, true, 3, true, "recreateThumbnails:", true},
        {Preferences, true, 1, true, "setLabelTo1:", false},
        {Preferences, true, 1, true, "showTableView:", false},
        {Preferences, true, 1, true, "showLibraryWindow:", true},
        {Sheet, true, 1, true, "openInFinder:", false},
        {Sheet, true, 1, true, "showLibraryWindow:", true},
        {None, true, 1, true, "setLabelTo1:", false},
        {None, true, 1, true, "showLibraryWindow:", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << " " << c.action << " pane " << c.pane);
        // The selection has to be set before the pane. Selecting versions while pane 0 is already
        // showing enables the label commands, as the end of this test checks, so the opposite
        // order would spoil the rows that expect false there.
        library.selection->setSelectedVersions(c.selected ? binVersions() : QList<KXVersionRef>());
        browser.setTabViewIndex(c.pane);
        player.setIsShown(c.playerShown);
        // Ends the test if the focus did not move, since the expectation would otherwise be
        // checked against the wrong window.
        ASSERT_TRUE(moveFocus(c.where));
        EXPECT_EQ(enabled(c.action), c.expected);
    }
    // Selecting other versions on the statistics pane enables the label commands again; an
    // action-target button follows, and a control surface finds the target too.
    focusMain();
    KIActionTargetButton button(QStringLiteral("Label 1"), &window);
    button.setAction(QStringLiteral("setLabelTo1:"));
    // With nothing selected both routes are closed: the button is disabled and performing the
    // action by name returns false. Both open again below without another call to setAction, so
    // the button has to track the selection by itself.
    library.selection->setSelectedVersions(QList<KXVersionRef>());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(KPApplication::shared().tryToPerform(QStringLiteral("setLabelTo1:"), nullptr));
    browser.setTabViewIndex(0);
    library.selection->setSelectedVersions(QList<KXVersionRef>{binVersions()[0]});
    EXPECT_TRUE(enabled("setLabelTo1:"));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(KPApplication::shared().tryToPerform(QStringLiteral("setLabelTo1:"), nullptr));
}

TEST_F(KXCommandTargetsTest, BackupIsAnsweredByTheFirstValidOfItsTwoTargets)
{
    KUActionDispatch dispatch;
    dispatch.applicationDidFinishLaunching(KPNotification{KPApplicationDidFinishLaunchingNotification});
    library.selection->setCurrentProject(project);
    KPApplication& application = KPApplication::shared();
    // The cast tells which class of target won the lookup; a target of another class gives null
    // and fails the assertion.
    auto* answering = dynamic_cast<KXActionTargetLibrary*>(application.targetForAction(QStringLiteral("backup:")));
    ASSERT_NE(answering, nullptr);
    // Without a current project the library target steps aside; the bin keeps the wizards' valid.
    library.selection->setCurrentProject(nullptr);
    library.selection->setCurrentFolder(bin);
    ASSERT_NE(dynamic_cast<KXActionTargetWizards*>(application.targetForAction(QStringLiteral("backup:"))), nullptr);
    // Sending the action goes through the same lookup, so the wizards target runs it. The three
    // checks that follow cover the whole effect: one wizard started, the player hidden once and
    // one usage key recorded.
    EXPECT_TRUE(application.sendAction(QStringLiteral("backup:")));
    EXPECT_EQ(started, QStringList{QStringLiteral("KXBackupWizard")});
    EXPECT_EQ(browser.hidden, 1);
    EXPECT_TRUE(usageKeys().filter(QStringLiteral("copy.open")).size() == 1);
}

TEST_F(KXCommandTargetsTest, FrameCommandsNeedThePlayerAndShareOneProgressPanel)
{
    KXActionTargetThumbnails target;
    // The fixture has selected a folder but no versions, and that alone does not make the target
    // valid.
    EXPECT_FALSE(target.isValid());
    library.selection->setSelectedVersions(binVersions());
    EXPECT_TRUE(target.isValid());
    if (!focusMain())
        GTEST_SKIP() << "the platform gives no window the focus";
    player.setIsShown(false);
    // The comparison is with a filled optional, so a target that gives no answer fails here. The
    // item helper in the next test reads no answer as enabled instead.
    EXPECT_EQ(target.validateMenuItem({QStringLiteral("setCurrentFrameAsThumbnail:")}), std::optional<bool>(false));
    EXPECT_EQ(target.validateMenuItem({QStringLiteral("saveCurrentFrameAsStillImage:")}), std::optional<bool>(true));
    player.setIsShown(true);
    EXPECT_EQ(target.validateMenuItem({QStringLiteral("setCurrentFrameAsThumbnail:")}), std::optional<bool>(true));

    QList<std::shared_ptr<KPOperation>> queued;
    // The sink receives the operations in the order they are made, so the test can count them and
    // ask for their class names.
    target.setOperationSink([&queued](const std::shared_ptr<KPOperation>& operation) { queued.append(operation); });
    // The frame commands work on the current video version, so one clip is both selected and made
    // current, and the assertion below confirms that it resolves to a video version.
    library.selection->setSelectedVersions(QList<KXVersionRef>{binVersions()[1]});
    library.selection->setCurrentVersion(binVersions()[1]);
    ASSERT_NE(library.selection->currentVideoVersion(), nullptr);
    target.setCurrentFrameAsThumbnail();
    const auto panel = target.progressPanel();
    ASSERT_NE(panel, nullptr);
    // The panel must be the same object after the first command and after the third: a repeat of
    // the same command and a different command both have to reuse it. The three commands still
    // queue three separate operations.
    target.setCurrentFrameAsThumbnail();
    target.saveCurrentFrameAsStillImage();
    EXPECT_EQ(target.progressPanel(), panel);
    ASSERT_EQ(queued.size(), 3);
    EXPECT_EQ(queued[2]->className(), QStringLiteral("KXCreateStillFrameOperation"));
    EXPECT_EQ(queued[0]->className(), QStringLiteral("KXCreateThumbnailsOperation"));
}

TEST_F(KXCommandTargetsTest, ViewAndWindowItemsFollowTheirPanes)
{
    if (!focusMain())
        GTEST_SKIP() << "the platform gives no window the focus";
    KXActionTargetViews views;
    EXPECT_TRUE(views.isValid());
    // An item on which the target has no opinion counts as enabled, hence the default of true.
    const auto item = [&views](const char* action) {
        return views.validateMenuItem({QString::fromLatin1(action)}).value_or(true);
    };
    // Just pane 0 switches the item off; panes 1, 2 and 3 leave it on. The loop ends on pane 3,
    // which stays in force for the rest of the test.
    for (const auto& [pane, fullScreen] : {std::pair{0, false}, {1, true}, {2, true}, {3, true}}) {
        browser.setTabViewIndex(pane);
        EXPECT_EQ(item("setPlaybackViewToFullscreen:"), fullScreen) << pane;
    }
    EXPECT_FALSE(item("showFullscreenTimecodeHUD:"));
    player.setIsFullscreen(true);
    EXPECT_TRUE(item("showFullscreenTimecodeHUD:"));
    KXMainTabController& tabs = KXMainTabController::sharedController();
    // On main tab 5 the table and collection items are off, while summary and playback stay on.
    // The controller is shared, so going back to 0 below also keeps later tests from starting on
    // tab 5.
    tabs.setMainTabViewIndex(5);
    EXPECT_FALSE(item("showTableView:"));
    EXPECT_FALSE(item("showCollectionView:"));
    EXPECT_TRUE(item("showSummaryView:"));
    EXPECT_TRUE(item("showPlaybackView:"));
    tabs.setMainTabViewIndex(0);
    EXPECT_TRUE(item("showTableView:"));

    // The ungated full-screen switch reaches the player whatever the pane.
    player.clearCalls();
    EXPECT_TRUE(views.tryToPerform(QStringLiteral("setPlaybackViewToFullscreen:"), nullptr));
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("switchPlaybackViewFullscreen")});

    KXActionTargetWindows windows;
    EXPECT_TRUE(windows.tryToPerform(QStringLiteral("showPreferencesDialog:"), nullptr));
    // The controller and its window are shared and outlast this test. The window is closed at the
    // end so that it does not stay visible and hold the focus when another test runs.
    QWidget* preferences = KXXandorackPreferencesWindowController::sharedController().window();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    preferences->close();
}

TEST_F(KXCommandTargetsTest, WizardsFollowTheCurrentFolderAndStartTheirClasses)
{
    // One target object serves all the cases, so isValid has to follow the current folder at each
    // call and cannot rest on what was current at construction.
    KXActionTargetWizards wizards;
    const struct
    {
        KXFolderRef folder;
        bool valid;
    } cases[] = {
        {project, true},
        {bin, true},
        {KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot), true},
        {gradeBin, false},
        {library.fixedFolders.volumesRoot, false},
        {KXVolumesTestLibrary::childOfType(project, KXFolderTypeVolumes), false},
    };
    for (const auto& c : cases) {
        // childOfType may find no folder of the type. The assertion catches that before the null
        // reaches the selection or the name in the failure message.
        ASSERT_NE(c.folder, nullptr);
        library.selection->setCurrentFolder(c.folder);
        EXPECT_EQ(wizards.isValid(), c.valid) << c.folder->name().toStdString();
    }
    // On the grade bin the gated wizards are gone, the others still answered.
    library.selection->setCurrentFolder(gradeBin);
    for (const char* gated : {"backup:", "relink:", "importQTakeXML:", "importMovieSlateXML:"})
        EXPECT_FALSE(wizards.respondsToAction(QString::fromLatin1(gated))) << gated;
    for (const char* always : {"importEDL:", "archive:", "restore:", "appendTimecode:", "createRenderJob:"})
        EXPECT_TRUE(wizards.respondsToAction(QString::fromLatin1(always))) << always;

    // Both are performed with the grade bin still current, where isValid is false, which shows
    // that these two commands do not depend on it.
    wizards.tryToPerform(QStringLiteral("archive:"), nullptr);
    wizards.tryToPerform(QStringLiteral("createRenderJob:"), nullptr);
    EXPECT_EQ(started, (QStringList{QStringLiteral("KXArchiveWizard"), QStringLiteral("KXRenderJobCreationWizard")}));
    // Neither counts a use nor hides the player; relink does both.
    EXPECT_EQ(browser.hidden, 0);
    // Relink is one of the gated commands, so the current folder has to go back to a bin before it
    // can run.
    library.selection->setCurrentFolder(bin);
    wizards.tryToPerform(QStringLiteral("relink:"), nullptr);
    EXPECT_EQ(browser.hidden, 1);
    EXPECT_EQ(usageKeys().filter(QStringLiteral("relink.open")).size(), 1);
}

TEST_F(KXCommandTargetsTest, AWizardThatIsNoResponderStartsThroughItsRegisteredFunction)
{
    // The function is registered for the pair of class name and action. It is what lets a plain
    // object, which has no action handlers, be started.
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXCommandsPlainWizard"), QStringLiteral("startWizard:"),
                                                   [this](KPObject&, QObject*) { started.append(QStringLiteral("plain")); });
    // Replaces the fixture's factory for this test. Both classes come out as the same bare object,
    // so the registered function is the only difference between them: the first start returns the
    // object, the second returns null and logs one line.
    KXXandorackActionTarget::setObjectFactory([](const QString& className) -> std::optional<std::shared_ptr<KPObject>> {
        if (className == QLatin1String("KXCommandsPlainWizard") || className == QLatin1String("KXCommandsOtherWizard"))
            return std::make_shared<KPObject>();
        return std::nullopt;
    });
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    EXPECT_NE(
        KXXandorackActionTarget::startObjectOfClass(QStringLiteral("KXCommandsPlainWizard"), QStringLiteral("startWizard:")),
        nullptr);
    EXPECT_EQ(
        KXXandorackActionTarget::startObjectOfClass(QStringLiteral("KXCommandsOtherWizard"), QStringLiteral("startWizard:")),
        nullptr);
    // The logger is shared, so the appender is taken off again as soon as the two starts are over,
    // and its statements are read afterwards.
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(started, QStringList{QStringLiteral("plain")});
    EXPECT_EQ(appender->receivedLogStatements(),
              QStringList{QStringLiteral("KXCommandsOtherWizard does not answer startWizard:")});
}

TEST_F(KXCommandTargetsTest, ARefusedOffloadEndsSilentlyAfterHidingThePlayer)
{
    KXActionTargetOffload offload;
    EXPECT_TRUE(offload.isValid());
    offload.offload(nullptr);
    EXPECT_EQ(started, QStringList{QStringLiteral("KXOffloadMediaWizard")});

    // From here the factory answers with a null object. This is not the case of the previous test,
    // where an object existed but could not be started and a line was logged; a refusal has to
    // leave the log empty.
    refused.append(QStringLiteral("KXOffloadMediaWizard"));
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    offload.offload(nullptr);
    KULogger::sharedLogger().unsubscribe(appender);
    // The list still holds just the wizard of the first run, yet the player was hidden on both
    // runs, so the hiding comes before the attempt to make the wizard.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(browser.hidden, 2);
    EXPECT_TRUE(appender->receivedLogStatements().isEmpty());
    // Two runs leave one matching entry, so this checks that the key is present and not how often
    // the command was used.
    EXPECT_EQ(usageKeys().filter(QStringLiteral("offload.folder")).size(), 1);
}

TEST_F(KXCommandTargetsTest, ReportsNeedVersionsOrAVolumesFolderAndKeepTheirFormat)
{
    KXActionTargetReportExport reports;
    // The bin qualifies through its two clips and the empty bin has none. The two volumes folders
    // qualify by their kind. The last case stays selected, so the commands below run on the
    // project's volumes folder.
    const struct
    {
        KXFolderRef folder;
        bool valid;
    } cases[] = {
        {bin, true},
        {empty, false},
        {library.fixedFolders.volumesRoot, true},
        {KXVolumesTestLibrary::childOfType(project, KXFolderTypeVolumes), true},
    };
    for (const auto& c : cases) {
        library.select(c.folder);
        EXPECT_EQ(reports.isValid(), c.valid) << c.folder->name().toStdString();
    }

    auto presenter = std::make_unique<KPScriptedPresenter>();
    // Ownership passes to KPPresenter with the move below. The plain pointer is kept to script the
    // answers and is valid until the fixture installs null.
    KPScriptedPresenter* script = presenter.get();
    KPPresenter::install(std::move(presenter));
    QStringList shown;
    // Reads the format while the sheet is up, then ends the sheet. Reading it after the command
    // returned would not show what the sheet had opened with.
    const auto record = [&shown, script](QWidget* sheet) {
        shown.append(KUEnum::create<KXReportExportViewFormatTab>(KXReportExportViewFormatTabDefaultsKey)->selectedIdentifier());
        script->endSheet(sheet, KPModalResponseOK);
    };
    // Registered twice, one answer for each of the two commands below.
    script->answerSheet(QStringLiteral("Export Reports"), record);
    script->answerSheet(QStringLiteral("Export Reports"), record);
    reports.tryToPerform(QStringLiteral("reportAsPDF:"), nullptr);
    reports.tryToPerform(QStringLiteral("exportReports:"), nullptr);
    // The first command chooses PDF and the second names no format, so a second format_pdf means
    // the earlier choice was kept.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("format_pdf"), QStringLiteral("format_pdf")}));
    EXPECT_EQ(reports.openSheetCount(), 0);
}

namespace {
// Needs no fixture: it asks the registry whether the names are known and creates no wizard. A
// class that loses its registration would fail here by name.
TEST(KXCommandWizardClasses, TheWizardsBuiltHereAreMadeByTheirClassNames)
{
    for (const char* name : {"KXArchiveWizard", "KXRestoreWizard", "KXBackupWizard", "KXOffloadMediaWizard"})
        EXPECT_TRUE(KPClassRegistry::shared().classExists(QString::fromLatin1(name))) << name;
}
} // namespace
