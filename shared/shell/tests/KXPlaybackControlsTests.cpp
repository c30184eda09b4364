/*
 * Drives the player's control panels with a test player that records each command as text, and
 * checks both directions: what the panels show when the player reports a change, and which command
 * a control sends. A report may come from a worker thread, so panels hand their update to the main
 * thread, and a test has to call settle() before it reads the result. Several tests read the old
 * value first to show that nothing changed early. The last tests cover the hand-off itself and the
 * panel that names the file being played.
 */
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/shell/KXCurrentPlaybackResourceInfoViewController.h"
#include "shared/shell/KXFormatSpecificPlaybackOptions.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackControls.h"
#include "shared/shell/tests/KXTimelineTestLibrary.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Delivers the updates posted to the main thread. The second pass catches work that was posted
// while the first one ran.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Makes a new object on each call, so two calls with the same mode give settings that are equal
// but not identical.
std::shared_ptr<KRR3DImportSettings> r3d(std::uint32_t mode)
{
    auto settings = std::make_shared<KRR3DImportSettings>();
    settings->setVideoDecodeMode(mode);
    return settings;
}

std::shared_ptr<KRAlexaImportSettings> alexa(qint64 colorSpace, bool bypass)
{
    auto settings = std::make_shared<KRAlexaImportSettings>();
    settings->setColorSpace(colorSpace);
    settings->setBypassFiltering(bypass);
    return settings;
}

// The category of 1 is the one the movie carries in the last test, where the image sequence has 0.
// The settings are what the option panels look at.
KRTimelineItemRef itemWithSettings(std::shared_ptr<KRImportSettings> settings)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->frameCount = 24;
    auto item = std::make_shared<KRTimelineItem>(playable);
    item->setImportSettings(std::move(settings));
    return item;
}

} // namespace

TEST(KXFormatSpecificPlaybackOptions, R3DPopUpFollowsTheDecodeModeAndSendsTheCodeOfTheTag)
{
    KXTestPlaybackController player;
    KXR3DPlaybackOptionsViewController panel;
    ASSERT_TRUE(panel.initWithPlaybackController(&player));
    const struct
    {
        std::uint32_t mode;
        int tag;
    } cases[] = {{0x44465250, 1}, {0x44485247, 2}, {0x44515247, 4}, {0x44455247, 8}, {0x12345678, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(KXR3DPlaybackOptionsViewController::tagOfDecodeMode(c.mode), c.tag);
        // Tag 0 stands for no known mode, so there is no code to translate it back to.
        if (c.tag) {
            EXPECT_EQ(KXR3DPlaybackOptionsViewController::decodeModeOfTag(c.tag), c.mode);
        }
    }
    panel.setImportSettings(r3d(KRR3DImportSettings::kDecodeModeQuarterGood));
    QComboBox* popUp = panel.decodeResolutionPopUp();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->currentData().toInt(), 4);
    // Kept to show that the next call, with a different object of equal value, does not refresh
    // the controls.
    const int updates = panel.updateControlsCount();
    // Equal settings refresh nothing.
    panel.setImportSettings(r3d(KRR3DImportSettings::kDecodeModeQuarterGood));
    EXPECT_EQ(panel.updateControlsCount(), updates);
    panel.setImportSettings(r3d(0x12345678));
    // An unknown mode selects no entry rather than leaving the former one standing.
    EXPECT_EQ(popUp->currentIndex(), -1);

    // Emits the signal a user's choice would cause. The list of calls below holds this one command
    // only, so the selections made from the settings above sent nothing back to the player.
    popUp->activated(popUp->findData(2));
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("setR3DDecodeMode:0x44485247")});
}

TEST(KXFormatSpecificPlaybackOptions, BypassBoxIsUsableOnlyForTheColourSpacesFilteringAppliesTo)
{
    KXTestPlaybackController player;
    KXAlexaPlaybackOptionsViewController alexaPanel;
    KXLumbrelPlaybackOptionsViewController logPanel;
    ASSERT_TRUE(alexaPanel.initWithPlaybackController(&player));
    ASSERT_TRUE(logPanel.initWithPlaybackController(&player));
    const struct
    {
        qint64 colorSpace;
        bool bypass;
        // Among the colour spaces tried, the Alexa box is usable for 1 and 2, the other one for
        // all but 0. A box that is not usable also shows no tick, even when the settings ask for
        // bypassing, as colour space 3 shows for Alexa.
        bool alexaEnabled, alexaChecked, logEnabled;
    } cases[] = {{0, true, false, false, false},
                 {3, true, false, false, true},
                 {2, true, true, true, true},
                 {1, false, true, false, true},
                 {5, false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorSpace);
        alexaPanel.setImportSettings(alexa(c.colorSpace, c.bypass));
        EXPECT_EQ(alexaPanel.bypassFilteringCheckBox()->isEnabled(), c.alexaEnabled);
        EXPECT_EQ(alexaPanel.bypassFilteringCheckBox()->isChecked(), c.alexaChecked);
        auto log = std::make_shared<KRLumbrelImportSettings>();
        log->setColorSpace(c.colorSpace);
        log->setBypassFiltering(c.bypass);
        logPanel.setImportSettings(log);
        EXPECT_EQ(logPanel.bypassFilteringCheckBox()->isEnabled(), c.logEnabled);
        // The tick needs both: a usable box and bypassing switched on.
        EXPECT_EQ(logPanel.bypassFilteringCheckBox()->isChecked(), c.logEnabled && c.bypass);
    }
    // Only the panel's own box is heard.
    alexaPanel.setImportSettings(alexa(2, false));
    QAbstractButton* box = alexaPanel.bypassFilteringCheckBox();
    // The box was usable and off, so the click turns it on and sends a 1.
    box->click();
    // The sender is compared with the panel's own box, so another panel's box and a null sender
    // are dropped without a command.
    alexaPanel.setBypassFiltering(logPanel.bypassFilteringCheckBox());
    alexaPanel.setBypassFiltering(nullptr);
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("setBypassFiltering:1")});
}

TEST(KXFormatSpecificPlaybackOptions, ArriRawMenuShowsTheModeAndSendsTheChoice)
{
    KXTestPlaybackController player;
    KXArriRawPlaybackOptionsViewController panel;
    ASSERT_TRUE(panel.initWithPlaybackController(&player));
    auto settings = std::make_shared<KRArriRawImportSettings>();
    ASSERT_TRUE(settings->setVideoDecodeMode(3));
    settings->setBypassFiltering(true);
    panel.setImportSettings(settings);
    QMenu* menu = panel.menu();
    // Fills in the ticks from the settings, called directly in place of opening the menu.
    panel.updateMenu(menu);
    QStringList checked;
    QHash<int, QAction*> byTag;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            continue;
        // Indexed by tag, so the checks below do not depend on the order of the items.
        byTag.insert(item->data().toInt(), item);
        if (item->isChecked())
            checked << QString::number(item->data().toInt());
    }
    // Tag 1 is the bypass item and a decode mode has the tag 10 plus its number, so mode 3 is
    // ticked as 13. In the same way 12 sends mode 2 below, and 19 is titled with mode 9.
    EXPECT_EQ(checked, (QStringList{QStringLiteral("1"), QStringLiteral("13")}));
    EXPECT_EQ(byTag.value(19)->text(), QStringLiteral("Decode Mode 9"));

    panel.changeSettingsFromMenu(byTag.value(12));
    // The bypass item shown on turns bypassing off; triggering goes through the same path.
    byTag.value(1)->trigger();
    // The player only records the command and the settings still ask for bypassing, so the tick
    // stays on: it follows the settings and not the click.
    EXPECT_TRUE(byTag.value(1)->isChecked());
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    QAction unknown;
    unknown.setData(25);
    // Tag 25 belongs to no item of the menu. It is logged and sends nothing, and a null item sends
    // nothing either.
    panel.changeSettingsFromMenu(&unknown);
    panel.changeSettingsFromMenu(nullptr);
    log->stop();
    EXPECT_EQ(player.calls(),
              (QStringList{QStringLiteral("setArriRawDecodeMode:2"), QStringLiteral("setBypassFiltering:0")}));
    EXPECT_EQ(log->levelOfMessage(
                  QStringLiteral("unknown ARRIRAWWindow shows up with sequential suffix options settings tag: 25")),
              0);
}

TEST(KXFormatSpecificPlaybackOptions, ContainerKeepsOnePanelPerFormat)
{
    KXTestPlaybackController player;
    KXFormatSpecificPlaybackOptionsContainerViewController container;
    ASSERT_TRUE(container.initWithPlaybackController(&player));
    ASSERT_NE(container.view(), nullptr);
    QWidget* placeholder = container.formatSpecificOptionsPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    // Answers null for an empty placeholder and also for more than one child, so a widget returned
    // here proves that the former panel was taken out.
    const auto shown = [&]() -> QWidget* {
        const auto children = placeholder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return children.size() == 1 ? children.first() : nullptr;
    };

    player.setItemAtPlayhead(itemWithSettings(r3d(KRR3DImportSettings::kDecodeModeFullPremium)));
    settle();
    KXFormatSpecificPlaybackOptionsViewController* first = container.shownViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shown(), first->view());
    player.setItemAtPlayhead(itemWithSettings(r3d(KRR3DImportSettings::kDecodeModeEighthGood)));
    settle();
    // New settings of the same class go to the panel already there; no second one is made.
    EXPECT_EQ(container.shownViewController(), first);
    EXPECT_EQ(std::static_pointer_cast<KRR3DImportSettings>(first->importSettings())->videoDecodeMode(),
              KRR3DImportSettings::kDecodeModeEighthGood);

    player.setItemAtPlayhead(itemWithSettings(alexa(2, true)));
    settle();
    // The panel is chosen by the class name of the item's import settings.
    EXPECT_EQ(container.lastClassName(), QStringLiteral("KRAlexaImportSettings"));
    EXPECT_EQ(shown(), container.shownViewController()->view());

    // A format without panel, and no item at all, leave the placeholder empty.
    player.setItemAtPlayhead(itemWithSettings(std::make_shared<KRImportSettings>()));
    settle();
    EXPECT_EQ(shown(), nullptr);
    player.setItemAtPlayhead(nullptr);
    settle();
    EXPECT_EQ(shown(), nullptr);

    // After another format, a format without a panel and no item, the first panel comes back as
    // the same object, so panels are kept while they are not shown.
    player.setItemAtPlayhead(itemWithSettings(r3d(KRR3DImportSettings::kDecodeModeHalfGood)));
    settle();
    EXPECT_EQ(container.shownViewController(), first);
    EXPECT_EQ(shown(), first->view());
}

TEST(KXPlaybackControls, ZoomPopUpSelectsTheTagOrShowsTheCustomItem)
{
    KXTestPlaybackController player;
    KXPlaybackOptionsViewController options;
    ASSERT_TRUE(options.initWithPlaybackController(&player));
    ASSERT_NE(options.view(), nullptr);
    QComboBox* zoom = options.zoomPopUp();
    ASSERT_NE(zoom, nullptr);
    const struct
    {
        double factor;
        bool fit;
        int tag;
        const char* title;
    } cases[] = {{0.5, false, 50, "50%"}, {0.37, false, -2, "37%"}, {1.0, true, -1, "Fit"}, {0.999, false, -2, "99%"}};
    // A factor with an entry of its own selects that entry by its percentage. Others use the
    // custom item, tag -2, whose title is cut and not rounded: 0.999 gives "99%". Fit has the tag
    // -1 and wins over the factor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        if (c.fit)
            player.playbackView()->setFitToScreen(true);
        else
            player.playbackView()->setZoomFactor(c.factor);
        // Announced by hand in place of the player's own report; the pop-up is read only after the
        // update has run.
        player.announceChange(QStringLiteral("zoomFactor"));
        settle();
        EXPECT_EQ(zoom->currentData().toInt(), c.tag);
        EXPECT_EQ(zoom->currentText(), QString::fromLatin1(c.title));
    }
    // A level of 0 is no zoom and sends nothing. The list below also shows that updating the
    // pop-up for the cases above sent no command.
    options.setNewZoomLevel(0);
    options.setNewZoomLevel(200);
    EXPECT_EQ(player.calls(), QStringList{QStringLiteral("requestZoomLevel:200")});
}

TEST(KXPlaybackControls, SwitchesWriteTheirDefaultBeforeTheActionReadsIt)
{
    KXTestPlaybackController player;
    KXPlaybackOptionsViewController options;
    ASSERT_TRUE(options.initWithPlaybackController(&player));
    // Starts looping from off, so the first click must give 1 and the third 0.
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("loopPlayback"));
    const auto boxes = options.view()->findChildren<QAbstractButton*>();
    ASSERT_EQ(boxes.size(), 2);
    // The click has to store the new value before the command is sent, because the command takes
    // its argument from the stored default. In the other order the first click would send the old
    // 0.
    boxes.at(0)->click();
    boxes.at(1)->click();
    boxes.at(0)->click();
    EXPECT_EQ(player.calls(), (QStringList{QStringLiteral("setTimelineLooping:1"), QStringLiteral("setRespectInOutPoints:1"),
                                           QStringLiteral("setTimelineLooping:0")}));
}

TEST(KXPlaybackControls, PanelsAreBuiltOnceAndTheInformationAreaGrowsDownwards)
{
    KXTestPlaybackController player;
    // Hidden before the controller exists, so the first showing below is what makes it load.
    player.setIsShown(false);
    KXFormatSpecificPlaybackOptionsContainerViewController format;
    ASSERT_TRUE(format.initWithPlaybackController(&player));
    KXPlaybackControlsController controls;
    ASSERT_TRUE(controls.initWithPlaybackController(&player, &format));
    EXPECT_EQ(controls.loadCount(), 0);
    player.setIsShown(true);
    player.setIsShown(false);
    player.setIsShown(true);
    // Hiding and showing again does not build the panels a second time.
    EXPECT_EQ(controls.loadCount(), 1);
    ASSERT_NE(controls.transportationViewController(), nullptr);
    // The format container is made outside, but its view is moved into the controls when they
    // load.
    EXPECT_EQ(format.view()->parentWidget(), controls.formatOptionsPlaceholder);
    EXPECT_EQ(controls.transportationViewController()->playButtonImageName(),
              QStringLiteral("HUDControlpanelButtonPlayFW.png"));

    QWidget* info = controls.additionalInfoPlaceholder;
    // Collapsed means a height of 1, not 0, which is why the growth below is one less than the
    // extended height.
    EXPECT_EQ(info->height(), 1);
    EXPECT_FALSE(controls.currentPlaybackResourceInfoViewController()->viewIsShown());
    const QRect collapsed = controls.view()->geometry();
    controls.showAdditionalInfoButton->click();
    const double extended = controls.currentPlaybackResourceInfoViewController()->extendedViewSize().height();
    EXPECT_EQ(info->height(), int(extended));
    EXPECT_EQ(controls.view()->geometry().top(), collapsed.top());
    // For an extended height of 80, the panel would gain 79, since 1 was there already. The top
    // edge stays in place, and y grows downwards in Qt, so the added space appears below.
    EXPECT_EQ(controls.view()->height(), collapsed.height() + int(extended) - 1);
    EXPECT_TRUE(controls.currentPlaybackResourceInfoViewController()->viewIsShown());
    controls.showAdditionalInfoButton->click();
    EXPECT_EQ(controls.view()->geometry(), collapsed);
}

TEST(KXPlaybackControls, ClosingTheTimecodeHUDRemembersToHideIt)
{
    KXTestPlaybackController player;
    KXTimecodeViewController timecode;
    // With true the view comes from the HUD's nib. The panel can be built without a selection,
    // here given as null.
    ASSERT_TRUE(timecode.initWithPlaybackController(&player, true, nullptr));
    EXPECT_EQ(timecode.nibName(), QStringLiteral("TimecodeHUD"));
    ASSERT_NE(timecode.view(), nullptr);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Set to false first, so the true read afterwards can only come from closing the HUD.
    defaults.setBool(false, QStringLiteral("hideTimecodeHUDInFullscreen"));
    timecode.view()->show();
    timecode.closeTimecodeHUD();
    EXPECT_FALSE(timecode.view()->isVisible());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("hideTimecodeHUDInFullscreen")));
    // Writes the defaults to their file, so the next check reads the value from disk and not from
    // memory.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(kxPlistValue(defaults.filePath(), QStringLiteral("hideTimecodeHUDInFullscreen")), QVariant(true));
}

TEST(KXPlaybackControls, TimecodeLabelsWaitForTheItemAtThePlayheadToBeTheCurrentVersion)
{
    KXTimelineTestLibrary fixture;
    fixture.list();
    fixture.selection->setCurrentVideoVersion(fixture.versions[0]);
    KXTestPlaybackController player;
    const auto line = fixture.timeline();
    // The player moves its own timeline, so a separate one is used whose playhead changes only
    // when the test sets it.
    player.setDetachedTimeline(line);
    KXTimecodeViewController timecode;
    ASSERT_TRUE(timecode.initWithPlaybackController(&player, false, fixture.selection.get()));
    ASSERT_NE(timecode.view(), nullptr);
    QLabel& label = *timecode.timecodeLabel();
    const QString unset = label.text();
    // The player's thread reports a frame of the second clip; only the main thread reads it.
    const auto reportFrame = [&](std::uint32_t frame, std::uint32_t clip) {
        QThread* worker = QThread::create([&] {
            line->setPlayhead(line->frameIndexForItemRelativeFrameIndex(frame, clip));
            player.announceChange(QStringLiteral("playhead"));
        });
        worker->start();
        worker->wait();
        delete worker;
    };
    reportFrame(5, 1);
    EXPECT_TRUE(timecode.handOff().isPending());
    // The report has arrived, but the label may only be changed on the main thread, which has not
    // run yet.
    EXPECT_EQ(label.text(), unset);
    settle();
    EXPECT_EQ(label.text(), unset) << "the first clip is still the current version";

    fixture.selection->setCurrentVideoVersion(fixture.versions[1]);
    reportFrame(6, 1);
    EXPECT_EQ(label.text(), unset);
    settle();
    // The clip starts at 01:00:00.00 and the playhead is on its frame 6, counted from 0.
    EXPECT_EQ(label.text(), QStringLiteral("01:00:00.06"));
    EXPECT_EQ(timecode.fpsLabel()->text(), QString::asprintf("%.0f", player.framesPerSecond()));
    // Into a clip without timecode that is not current yet: the text stays.
    reportFrame(3, 2);
    settle();
    EXPECT_EQ(label.text(), QStringLiteral("01:00:00.06"));
    fixture.selection->setCurrentVideoVersion(fixture.versions[2]);
    reportFrame(4, 2);
    settle();
    // Without timecode the label shows the position in the clip counted from 1, so frame 4 becomes
    // "#5".
    EXPECT_EQ(label.text(), QStringLiteral("#5"));
}

TEST(KXPlaybackControls, PlayButtonShowsStopWhilePlayingAndStartsOrStops)
{
    KXTestPlaybackController player;
    KXTransportationControlsViewController transport;
    ASSERT_TRUE(transport.initWithPlaybackController(&player));
    ASSERT_NE(transport.view(), nullptr);
    transport.updatePlaybackIndicators();
    const QString play = QStringLiteral("HUDControlpanelButtonPlayFW.png");
    const QString stop = QStringLiteral("HUDControlpanelButtonStop.png");
    EXPECT_EQ(transport.playButtonImageName(), play);
    // A QIcon gets another cache key when its content is replaced, so comparing keys shows that
    // the picture on the button changed and not only the stored name.
    const qint64 playIcon = transport.playButton()->icon().cacheKey();

    QThread* worker = QThread::create([&player] { player.setPlayingState(true); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(transport.playButtonImageName(), play) << "changed on the player's thread";
    settle();
    EXPECT_EQ(transport.playButtonImageName(), stop);
    EXPECT_NE(transport.playButton()->icon().cacheKey(), playIcon);
    transport.playButton()->click();
    // The test player records stopPlayback without stopping, so the state is changed by hand
    // before the next click.
    player.setPlayingState(false);
    settle();
    EXPECT_EQ(transport.playButtonImageName(), play);
    transport.playButton()->click();
    // The same button stops while playing and starts otherwise, so the two clicks give these
    // commands in this order.
    EXPECT_EQ(player.calls(), (QStringList{QStringLiteral("stopPlayback"), QStringLiteral("startPlayback")}));
}

TEST(KXMainThreadHandOff, ReportsOfAWorkerAreCoalescedIntoOneUpdateOfTheLatestValue)
{
    // Written by the worker and read on the main thread, hence atomic. The list of applied values
    // is touched on the main thread only.
    std::atomic<int> latest{0};
    QList<int> applied;
    bool onMain = true;
    KXMainThreadHandOff handOff([&] {
        // Once an update has run on another thread, this stays false for good.
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        // The value is read when the update runs, not when it is scheduled, which is why the
        // latest one is applied.
        applied << latest.load();
    });
    int maximumPending = 0;
    QThread* worker = QThread::create([&] {
        // The main thread sits in wait() during this loop, so none of the updates can run in
        // between. The 1000 requests leave one pending update, which then sees 1000.
        for (int i = 1; i <= 1000; ++i) {
            latest = i;
            handOff.schedule();
        }
    });
    worker->start();
    worker->wait();
    delete worker;
    maximumPending = handOff.isPending() ? 1 : 0;
    EXPECT_TRUE(applied.isEmpty());
    settle();
    EXPECT_EQ(maximumPending, 1);
    EXPECT_EQ(applied, QList<int>{1000});
    EXPECT_TRUE(onMain);
    // The pending mark is cleared by the run, so a later report can schedule a new update.
    EXPECT_FALSE(handOff.isPending());
}

TEST(KXCurrentPlaybackResourceInfo, SequenceFramesFollowThePlayheadOnlyWhileShownOverASequence)
{
    KXTestPlaybackController player;
    auto sequence = std::make_shared<KRPlayable>();
    sequence->playingCateogory = 0;
    sequence->prefix = QStringLiteral("/media/dit/CARD/A001_");
    sequence->postfix = QStringLiteral(".dpx");
    // A frame's file is named by prefix, number and postfix, the number padded to 7 digits: frame
    // 10 gives 86400 + 10 = 86410, written 0086410.
    sequence->startFrame = 86400;
    sequence->numberOfDigits = 7;
    sequence->frameCount = 100;
    auto movie = std::make_shared<KRPlayable>();
    movie->playingCateogory = 1;
    movie->movieFilePath = QStringLiteral("/elsewhere/B002.mov");
    movie->frameCount = 30;
    auto sequenceItem = std::make_shared<KRTimelineItem>(sequence);
    auto movieItem = std::make_shared<KRTimelineItem>(movie);
    // The sequence takes frames 0 to 99 and the movie 100 to 129, so playhead 110 further down is
    // frame 10 of the movie.
    auto timeline = KRTimeline::timelineWithTimelineItems({sequenceItem, movieItem});
    player.setDetachedTimeline(timeline);
    timeline->setPlayhead(10);
    ASSERT_EQ(timeline->itemRelativePlayhead(), 10u);

    KXLibraryFixture library;
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(QStringLiteral("CARD"));
    volume->setMountPath(QStringLiteral("/media/dit/CARD"));
    auto bare = library.insert<KXVolume>(QStringLiteral("Volume"));
    bare->setLabel(QStringLiteral("BARE"));

    KXCurrentPlaybackResourceInfoViewController info;
    ASSERT_TRUE(info.initWithPlaybackController(&player));
    KXVolumeRef found = volume;
    int lookups = 0;
    // Captures the volume variable by reference, so assigning another volume to it later changes
    // the answer. The counter shows how often the panel asks.
    info.setVolumeLookup([&](const QString& path) -> KXVolumeRef {
        ++lookups;
        return path.startsWith(QLatin1String("/media/")) ? found : nullptr;
    });
    ASSERT_NE(info.view(), nullptr);
    player.setItemAtPlayhead(sequenceItem);
    // An item alone starts no observing; the panel has to be shown as well.
    EXPECT_FALSE(info.isObservingPlayable());
    info.setViewIsShown(true);
    settle();
    EXPECT_TRUE(info.isObservingPlayhead());
    EXPECT_EQ(info.volumeName(), QStringLiteral("CARD"));
    // The mount path is cut from the front of the file's path, and the slash after it stays.
    EXPECT_EQ(info.relativePath(), QStringLiteral("/A001_0086410.dpx"));
    timeline->setPlayhead(11);
    player.announceChange(QStringLiteral("playhead"));
    settle();
    EXPECT_EQ(info.relativePath(), QStringLiteral("/A001_0086411.dpx"));
    // Two frames of one item needed a single lookup: moving the playhead changes the frame number
    // but not the volume.
    EXPECT_EQ(lookups, 1);

    // A movie elsewhere: no volume, no path, and the playhead is no longer followed.
    timeline->setPlayhead(110);
    player.setItemAtPlayhead(movieItem);
    settle();
    EXPECT_FALSE(info.isObservingPlayhead());
    EXPECT_EQ(info.currentPlaybackVolume(), nullptr);
    EXPECT_TRUE(info.relativePath().isEmpty());
    timeline->setPlayhead(11);
    player.setItemAtPlayhead(sequenceItem);
    settle();
    EXPECT_TRUE(info.isObservingPlayhead());

    // A volume without mount path raises nothing: the whole path, no volume name.
    found = bare;
    // Leaves the item and returns to it, so the volume is looked up afresh and the one without a
    // mount path is found.
    player.setItemAtPlayhead(movieItem);
    player.setItemAtPlayhead(sequenceItem);
    settle();
    EXPECT_EQ(info.volumeName(), QString());
    EXPECT_EQ(info.relativePath(), QStringLiteral("/media/dit/CARD/A001_0086411.dpx"));

    // Reveal shows the frame's file through the presenter, with or without a volume.
    auto* presenter = new KPScriptedPresenter;
    // The presenter is handed over on installation and the raw pointer only looks at it, so the
    // recorded calls are read before it is replaced below.
    KPPresenter::install(std::unique_ptr<KPPresenter>(presenter));
    info.revealInFinder();
    player.setItemAtPlayhead(nullptr);
    info.revealInFinder();
    // The second reveal had no item at the playhead and asked for nothing, so there is one call,
    // with the full path and not the shortened one.
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls().at(0).kind, QStringLiteral("reveal"));
    EXPECT_EQ(presenter->calls().at(0).paths, QStringList{QStringLiteral("/media/dit/CARD/A001_0086411.dpx")});
    KPPresenter::install(nullptr);
    player.setItemAtPlayhead(sequenceItem);
    settle();

    // Collapsing over a sequence drops both observations; showing twice changes nothing.
    info.setViewIsShown(false);
    EXPECT_FALSE(info.isObservingPlayhead());
    EXPECT_FALSE(info.isObservingPlayable());
    // Asks the player itself, since an observer left behind there would go on receiving reports
    // for a panel that is collapsed.
    EXPECT_FALSE(player.hasObservers(QStringLiteral("playhead")));
    EXPECT_FALSE(player.hasObservers(QStringLiteral("itemAtPlayhead")));
    info.setViewIsShown(false);
}
