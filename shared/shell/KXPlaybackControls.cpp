/*
 * Builds a strip of playback controls and keeps its panels in step with the player.
 * KXPlaybackControlsController loads its own view at once but creates the transport, options and
 * information panels when the player first reports that it is shown. Each panel derived from the
 * base here observes the player; a change that passes reactsToKey schedules a hand-off, which runs
 * updateFromPlayer later on the main thread. Layouts registered by name build the widgets and give
 * them to their owners. A panel needs its player before its view is loaded, because the transport
 * layout captures the player pointer.
 */
#include "shared/shell/KXPlaybackControls.h"

#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXCurrentPlaybackResourceInfoViewController.h"
#include "shared/shell/KXFormatSpecificPlaybackOptions.h"
#include "shared/shell/KXHUDArtwork.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackViewProtocol.h"
#include "ui/kit/KIPopUpButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPlaybackControlsController, KXMainAbstractViewController);

namespace {

const QString kKXPlayhead = QStringLiteral("playhead");
const QString kKXIsPlaying = QStringLiteral("isPlaying");
const QString kKXZoomFactor = QStringLiteral("zoomFactor");
const QString kKXItemAtPlayhead = QStringLiteral("itemAtPlayhead");
const QString kKXIsShown = QStringLiteral("isShown");
const QString kKXLoopPlayback = QStringLiteral("loopPlayback");
const QString kKXRespectInOut = QStringLiteral("playbackRespectsInOutPoints");
const QString kKXHideTimecodeHUD = QStringLiteral("hideTimecodeHUDInFullscreen");

// Adds the view to the placeholder's layout, making one without margins the first time, so the
// view follows the placeholder's size. Nothing happens when either is null.
void kxFillSuperview(QWidget* view, QWidget* placeholder)
{
    if (!view || !placeholder)
        return;
    if (!placeholder->layout()) {
        auto* layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    placeholder->layout()->addWidget(view);
    // Adding the view to the layout gives it a new parent, and Qt hides a widget whose parent
    // changes until it is shown again.
    view->show();
}

QLabel* kxControlLabel(const QString& text, int pointSize)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    label->setPalette(palette);
    return label;
}

// Serves both timecode layouts; hud selects the larger size and fonts and adds the close button.
// The dashes stay until updateDisplay finds a timecode to show.
QWidget* kxTimecodeLayout(KPResponder& owner, bool hud)
{
    auto* panel = dynamic_cast<KXTimecodeViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new QWidget;
    view->resize(hud ? 180 : 150, hud ? 44 : 24);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* timecode = kxControlLabel(QStringLiteral("--:--:--:--"), hud ? 16 : 11);
    auto* fps = kxControlLabel(QString(), hud ? 10 : 9);
    layout->addWidget(timecode, 1);
    layout->addWidget(fps);
    if (hud) {
        auto* close = new QToolButton;
        close->setText(QStringLiteral("×"));
        close->setAutoRaise(true);
        // The button is the context object too, so the connection ends with it; the panel is
        // captured as a plain pointer and has to outlive the button.
        QObject::connect(close, &QToolButton::clicked, close, [panel] { panel->closeTimecodeHUD(); });
        layout->addWidget(close, 0, Qt::AlignTop);
    }
    panel->setLabels(timecode, fps);
    return view;
}
const KPLayoutRegistration kKXTimecodeDisplay("TimecodeDisplay",
                                              [](KPResponder& owner) { return kxTimecodeLayout(owner, false); });
const KPLayoutRegistration kKXTimecodeHUD("TimecodeHUD", [](KPResponder& owner) { return kxTimecodeLayout(owner, true); });

QToolButton* kxTransportButton(const QString& image, const QString& tip)
{
    auto* button = new QToolButton;
    button->setIcon(QIcon(kxHUDArtwork(image)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    return button;
}

const KPLayoutRegistration kKXTransportLayout("TransportationControls", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXTransportationControlsViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new QWidget;
    view->resize(150, 28);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // Read once, when the view is built, and captured by four of the buttons. The play button goes
    // through the panel instead, which asks for the player at each click.
    KXPlaybackViewProtocol* player = panel->playbackController();
    auto add = [&](const char* image, const char* tip, auto action) {
        QToolButton* button = kxTransportButton(QString::fromLatin1(image), QString::fromLatin1(tip));
        QObject::connect(button, &QToolButton::clicked, button, action);
        layout->addWidget(button);
        return button;
    };
    add("HUDControlpanelButtonPreviousClip.png", "Previous Clip", [player] { player->jumpToPreviousClip(); });
    add("HUDControlpanelButtonStepBW.png", "Step Back", [player] { player->stepBackward(); });
    panel->setPlayButton(add("HUDControlpanelButtonPlayFW.png", "Play", [panel] { panel->togglePlayback(); }));
    add("HUDControlpanelButtonStepFW.png", "Step Forward", [player] { player->stepForward(); });
    add("HUDControlpanelButtonNextClip.png", "Next Clip", [player] { player->jumpToNextClip(); });
    return view;
});

const KPLayoutRegistration kKXOptionsLayout("PlaybackOptions", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXPlaybackOptionsViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new QWidget;
    view->resize(240, 28);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* zoom = new KIPopUpButton;
    zoom->addItem(QStringLiteral("Fit"), KXPlaybackOptionsViewController::kFitTag);
    // The item data is the percentage itself, so updateZoomPopUp can look up the player's factor
    // times 100.
    for (int percent : {25, 50, 100, 200, 400})
        zoom->addItem(kpFormat("%d%%", percent), percent);
    // A row for factors that are not listed, such as 73%. updateZoomPopUp writes its text and
    // shows or hides it.
    zoom->addItem(QString(), KXPlaybackOptionsViewController::kCustomTag);
    // activated is sent for the user's choice and not for setCurrentIndex, so updateZoomPopUp does
    // not send a zoom request back to the player.
    QObject::connect(zoom, &QComboBox::activated, zoom,
                     [panel, zoom](int index) { panel->setNewZoomLevel(zoom->itemData(index).toInt()); });
    panel->setZoomPopUp(zoom);
    layout->addWidget(zoom);
    KPUserDefaultsController& values = KPUserDefaultsController::sharedUserDefaultsController();
    auto addSwitch = [&](const QString& title, const QString& key, void (KXPlaybackOptionsViewController::*action)()) {
        auto* box = new QCheckBox(title);
        KPBinding::bind(box, QStringLiteral("value"), &values, QStringLiteral("values.") + key);
        // The default is written here as well, so the action reads the new state whatever order
        // the binding's own write takes.
        QObject::connect(box, &QCheckBox::clicked, box, [panel, key, action](bool checked) {
            KPUserDefaults::standardUserDefaults().setBool(checked, key);
            (panel->*action)();
        });
        layout->addWidget(box);
    };
    addSwitch(QStringLiteral("Loop"), kKXLoopPlayback, &KXPlaybackOptionsViewController::toggleLooping);
    addSwitch(QStringLiteral("In/Out"), kKXRespectInOut, &KXPlaybackOptionsViewController::toggleRespectInOutPoints);
    return view;
});

const KPLayoutRegistration kKXFormatContainerLayout("FormatSpecificPlaybackOptions", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXFormatSpecificPlaybackOptionsContainerViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new QWidget;
    view->resize(160, 28);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays empty until showFormatSpecificView puts in the panel for the format at the playhead.
    auto* placeholder = new QWidget;
    layout->addWidget(placeholder);
    panel->setFormatSpecificOptionsPlaceholder(placeholder);
    return view;
});

const KPLayoutRegistration kKXControlsLayout("PlaybackControls", [](KPResponder& owner) -> QWidget* {
    auto* controls = dynamic_cast<KXPlaybackControlsController*>(&owner);
    if (!controls)
        return nullptr;
    // No layout manager: the information area's frame is set by hand, the strip above it keeps
    // its place.
    auto* view = new QWidget;
    // The information area starts at 36 and is 30 high, so it ends at the bottom edge of 66.
    // toggleAdditionalInfo changes both heights by the same amount, which keeps it so.
    view->resize(600, 66);
    controls->transportationPlaceholder = new QWidget(view);
    controls->transportationPlaceholder->setGeometry(8, 4, 150, 28);
    controls->playbackOptionsPlaceholder = new QWidget(view);
    controls->playbackOptionsPlaceholder->setGeometry(166, 4, 240, 28);
    controls->formatOptionsPlaceholder = new QWidget(view);
    controls->formatOptionsPlaceholder->setGeometry(414, 4, 150, 28);
    auto* expand = new QToolButton(view);
    expand->setCheckable(true);
    expand->setChecked(false);
    expand->setAutoRaise(true);
    expand->setArrowType(Qt::DownArrow);
    expand->setGeometry(572, 8, 20, 20);
    QObject::connect(expand, &QToolButton::clicked, expand, [controls, expand] { controls->toggleAdditionalInfo(expand); });
    controls->showAdditionalInfoButton = expand;
    controls->additionalInfoPlaceholder = new QWidget(view);
    controls->additionalInfoPlaceholder->setGeometry(8, 36, 584, 30);
    return view;
});

} // namespace

// Base

KXAbstractPlaybackControlViewController::~KXAbstractPlaybackControlViewController()
{
    // Undoes each observation made through observePlayer, so that the player does not notify a
    // destroyed panel.
    if (mPlayer)
        for (const QString& key : std::as_const(mObserved))
            mPlayer->removeObserver(this, key);
}

bool KXAbstractPlaybackControlViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    // Refuses a name without a layout and a second player. nibName has to answer correctly by now,
    // so a subclass whose name depends on a field must set that field first.
    if (!KPLayouts::hasLayout(nibName()) || mPlayer)
        return false;
    mPlayer = player;
    // Made before the player is observed, because a notification calls schedule on it. Its
    // callback captures this panel; the member is destroyed with the panel, after which a queued
    // call does nothing.
    mHandOff = std::make_unique<KXMainThreadHandOff>([this] { updateFromPlayer(); });
    observePlayer(kKXPlayhead);
    return true;
}

void KXAbstractPlaybackControlViewController::observePlayer(const QString& key)
{
    if (!mPlayer)
        return;
    mPlayer->addObserver(this, key);
    mObserved << key;
}

// The base reacts to whatever it observes. Subclasses narrow this to one key, since initialisation
// observes the playhead for all of them.
bool KXAbstractPlaybackControlViewController::reactsToKey(const QString& key) const
{
    return mObserved.contains(key);
}

void KXAbstractPlaybackControlViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                                     const KPKeyValueChange& change)
{
    // The player is known by its interface, so it is cast to KPObject to compare identities. Its
    // observed changes end here even when the panel does not react to them; other notifications go
    // to the base class.
    if (object && mPlayer && object == dynamic_cast<KPObject*>(mPlayer) && mObserved.contains(keyPath)) {
        if (reactsToKey(keyPath))
            mHandOff->schedule();
        return;
    }
    KPViewController::observeValueForKeyPath(keyPath, object, change);
}

// Timecode

bool KXTimecodeViewController::initWithPlaybackController(KXPlaybackViewProtocol* player, bool showInHUD,
                                                          KXSelectionController* selection)
{
    // Both fields are set before the base runs, because its layout check calls nibName, which
    // depends on mShowInHUD.
    mShowInHUD = showInHUD;
    mSelection = selection;
    return KXAbstractPlaybackControlViewController::initWithPlaybackController(player);
}

QString KXTimecodeViewController::nibName() const
{
    return mShowInHUD ? QStringLiteral("TimecodeHUD") : QStringLiteral("TimecodeDisplay");
}

bool KXTimecodeViewController::reactsToKey(const QString& key) const
{
    return key == kKXPlayhead;
}

void KXTimecodeViewController::setLabels(QLabel* timecode, QLabel* fps)
{
    mTimecode = timecode;
    mFps = fps;
}

// Shows a timecode just when the item at the playhead is the selected video version, matched by a
// URI identifier that is not empty. In other cases it returns early and the labels keep their last
// text.
void KXTimecodeViewController::updateDisplay()
{
    KXPlaybackViewProtocol* player = playbackController();
    const auto timeline = player ? player->timeline() : nullptr;
    if (!timeline)
        return;
    const QList<KRTimelineItemRef> items = timeline->items();
    // The index is unsigned, so one comparison with the size catches an answer outside the list.
    const std::uint32_t index = timeline->indexOfItemAtPlayhead();
    if (items.isEmpty() || index >= std::uint32_t(items.size()))
        return;
    const auto playable = items.at(index)->playable();
    const KXVideoVersionRef version = mSelection ? mSelection->currentVideoVersion() : nullptr;
    if (!version || !playable || playable->URIIdentifier.isEmpty() || playable->URIIdentifier != version->URIIdentifier())
        return;
    // The version is asked with the playhead counted within the item, not along the whole
    // timeline.
    if (mTimecode)
        mTimecode->setText(version->timecodeForFrameIndex(timeline->itemRelativePlayhead()));
    // Rounded to a whole number: 23.976 shows as 24 and 29.97 as 30.
    if (mFps)
        mFps->setText(QString::asprintf("%.0f", player->framesPerSecond()));
}

// Remembers the choice in the user defaults, then climbs from the view through its parents to the
// first heads-up panel or window and hides that. With no view loaded, just the default is written.
void KXTimecodeViewController::closeTimecodeHUD()
{
    KPUserDefaults::standardUserDefaults().setBool(true, kKXHideTimecodeHUD);
    for (QWidget* widget = isViewLoaded() ? view() : nullptr; widget; widget = widget->parentWidget()) {
        // Tested before isWindow, since a panel that is itself a window would otherwise be closed
        // instead of ordered out.
        if (auto* panel = dynamic_cast<KXHUDWindow*>(widget)) {
            panel->orderOut();
            return;
        }
        if (widget->isWindow()) {
            widget->close();
            return;
        }
    }
}

// Transport

bool KXTransportationControlsViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    // The base has to succeed first: observePlayer does nothing until the player is set.
    if (!KXAbstractPlaybackControlViewController::initWithPlaybackController(player))
        return false;
    observePlayer(kKXIsPlaying);
    return true;
}

// The playhead is observed too, but leaving it out here spares an icon update for each frame
// played.
bool KXTransportationControlsViewController::reactsToKey(const QString& key) const
{
    return key == kKXIsPlaying;
}

// The icon shows what a click will do: stop while playing, otherwise play, also without a player.
void KXTransportationControlsViewController::updatePlaybackIndicators()
{
    KXPlaybackViewProtocol* player = playbackController();
    mImageName = player && player->isPlaying() ? QStringLiteral("HUDControlpanelButtonStop.png")
                                               : QStringLiteral("HUDControlpanelButtonPlayFW.png");
    if (mPlayButton)
        mPlayButton->setIcon(QIcon(kxHUDArtwork(mImageName)));
}

void KXTransportationControlsViewController::togglePlayback()
{
    KXPlaybackViewProtocol* player = playbackController();
    if (!player)
        return;
    // The player is asked rather than the icon, which may lag behind because it is updated through
    // the queued hand-off.
    if (player->isPlaying())
        player->stopPlayback();
    else
        player->startPlayback();
}

// Options

bool KXPlaybackOptionsViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    if (!KXAbstractPlaybackControlViewController::initWithPlaybackController(player))
        return false;
    observePlayer(kKXZoomFactor);
    return true;
}

bool KXPlaybackOptionsViewController::reactsToKey(const QString& key) const
{
    return key == kKXZoomFactor;
}

// Selects the row of the player's zoom. A factor of 0.5 gives 50 and finds the 50% row; 0.73 gives
// 73, which is not listed, so the custom row is shown with the text 73%.
void KXPlaybackOptionsViewController::updateZoomPopUp()
{
    KXPlaybackViewProtocol* player = playbackController();
    if (!player || !mZoom)
        return;
    // The cast drops the fraction: a factor of 0.755 gives 75.
    const int zoom = player->fitToScreen() ? kFitTag : int(player->zoomFactor() * 100.0);
    const int custom = mZoom->findData(kCustomTag);
    // A percentage that happens to equal the custom tag would find the custom row as if it were a
    // listed one and then hide it; -1 sends it down the custom path.
    const int index = zoom == kCustomTag ? -1 : mZoom->findData(zoom);
    auto* list = qobject_cast<QListView*>(mZoom->view());
    if (index >= 0) {
        mZoom->setCurrentIndex(index);
        if (list && custom >= 0)
            list->setRowHidden(custom, true);
        return;
    }
    if (custom < 0)
        return;
    if (list)
        list->setRowHidden(custom, false);
    // The text is written each time, so going from 73% to 74% changes the label although the row
    // stays the same.
    mZoom->setItemText(custom, kpFormat("%d%%", zoom));
    mZoom->setCurrentIndex(custom);
}

void KXPlaybackOptionsViewController::setNewZoomLevel(int tag)
{
    // Zero is what toInt gives for an item without a number, and the custom row displays a factor
    // without being a choice, so neither is sent to the player.
    if (tag != 0 && tag != kCustomTag && playbackController())
        playbackController()->requestZoomLevel(tag);
}

// Reads the default instead of flipping a flag, so the switch has to write its new state before
// calling this; its click handler does. The same holds for toggleRespectInOutPoints.
void KXPlaybackOptionsViewController::toggleLooping()
{
    if (playbackController())
        playbackController()->setTimelineLooping(KPUserDefaults::standardUserDefaults().boolForKey(kKXLoopPlayback));
}

void KXPlaybackOptionsViewController::toggleRespectInOutPoints()
{
    if (playbackController())
        playbackController()->setRespectInOutPoints(KPUserDefaults::standardUserDefaults().boolForKey(kKXRespectInOut));
}

// Format options

KXFormatSpecificPlaybackOptionsContainerViewController::~KXFormatSpecificPlaybackOptionsContainerViewController() = default;

bool KXFormatSpecificPlaybackOptionsContainerViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    if (!KXAbstractPlaybackControlViewController::initWithPlaybackController(player))
        return false;
    observePlayer(kKXItemAtPlayhead);
    return true;
}

bool KXFormatSpecificPlaybackOptionsContainerViewController::reactsToKey(const QString& key) const
{
    return key == kKXItemAtPlayhead;
}

KXFormatSpecificPlaybackOptionsViewController*
KXFormatSpecificPlaybackOptionsContainerViewController::loadedViewController(const QString& className) const
{
    // An unknown name gives null. The map keeps ownership of the panel it answers.
    return mLoaded.value(className).get();
}

KXFormatSpecificPlaybackOptionsViewController* KXFormatSpecificPlaybackOptionsContainerViewController::shownViewController() const
{
    // The last name may belong to a class without a panel, in which case the lookup gives null as
    // well.
    return mLastClassName.isEmpty() ? nullptr : loadedViewController(mLastClassName);
}

// Chooses the panel by the class name of the import settings; a further format needs its own
// branch here. A panel is stored once its initialisation has succeeded, so mLoaded holds just
// panels that are ready for use.
KXFormatSpecificPlaybackOptionsViewController*
KXFormatSpecificPlaybackOptionsContainerViewController::loadViewControllerForClassName(const QString& className)
{
    std::shared_ptr<KXFormatSpecificPlaybackOptionsViewController> panel;
    if (className == KRR3DImportSettings::staticClassName())
        panel = std::make_shared<KXR3DPlaybackOptionsViewController>();
    else if (className == KRAlexaImportSettings::staticClassName())
        panel = std::make_shared<KXAlexaPlaybackOptionsViewController>();
    else if (className == KRLumbrelImportSettings::staticClassName())
        panel = std::make_shared<KXLumbrelPlaybackOptionsViewController>();
    else if (className == KRArriRawImportSettings::staticClassName())
        panel = std::make_shared<KXArriRawPlaybackOptionsViewController>();
    if (!panel || !panel->initWithPlaybackController(playbackController()))
        return nullptr;
    mLoaded.insert(className, panel);
    return panel.get();
}

// Exchanges the panel when the class of the settings at the playhead changes. From one R3D clip to
// the next the same panel just gets the new settings; on to an Alexa clip the R3D view is taken
// out and the Alexa panel put in; with no item or settings the area is left empty.
void KXFormatSpecificPlaybackOptionsContainerViewController::showFormatSpecificView()
{
    KXPlaybackViewProtocol* player = playbackController();
    const auto item = player ? player->itemAtPlayhead() : nullptr;
    const auto settings = item ? item->importSettings() : nullptr;
    const QString name = settings ? settings->className() : QString();
    KXFormatSpecificPlaybackOptionsViewController* old = shownViewController();
    // Two items in a row without settings do not match here, but the steps below then do nothing,
    // as there is neither an old panel nor a name.
    if (!mLastClassName.isEmpty() && mLastClassName == name) {
        if (old)
            old->setImportSettings(settings);
        return;
    }
    // Losing its parent takes the view out of the placeholder without deleting it, so the panel in
    // mLoaded can be shown again later.
    if (old && old->isViewLoaded())
        old->view()->setParent(nullptr);
    if (!name.isEmpty()) {
        KXFormatSpecificPlaybackOptionsViewController* panel = loadedViewController(name);
        if (!panel)
            panel = loadViewControllerForClassName(name);
        if (panel) {
            panel->setImportSettings(settings);
            kxFillSuperview(panel->view(), mPlaceholder);
        }
    }
    // Recorded even when no panel could be made, so following clips of the same class return early
    // instead of trying again.
    mLastClassName = name;
}

// Controls

KXPlaybackControlsController::KXPlaybackControlsController()
    : KXMainAbstractViewController(QStringLiteral("PlaybackControls"))
{
}

KXPlaybackControlsController::~KXPlaybackControlsController()
{
    // The observation of isShown is this object's own; the transport and options panels remove
    // theirs in the destructor of their base.
    if (mPlayer)
        mPlayer->removeObserver(this, kKXIsShown);
}

bool KXPlaybackControlsController::initWithPlaybackController(KXPlaybackViewProtocol* player, KPViewController* optionsView)
{
    // The view is loaded before the player is observed, because its layout creates the
    // placeholders that loadPlaybackViews fills. A second call after a player was set fails.
    if (mPlayer || !loadView())
        return false;
    mPlayer = player;
    mFormatOptions = optionsView;
    if (mPlayer)
        mPlayer->addObserver(this, kKXIsShown);
    return true;
}

KXCurrentPlaybackResourceInfoViewController* KXPlaybackControlsController::currentPlaybackResourceInfoViewController() const
{
    return mInfo.get();
}

void KXPlaybackControlsController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                          const KPKeyValueChange& change)
{
    if (keyPath == kKXIsShown && mPlayer && object == dynamic_cast<KPObject*>(mPlayer)) {
        // mTransport doubles as the mark that the panels exist, so hiding the player and showing
        // it again does not build them anew.
        if (mPlayer->isShown() && !mTransport)
            loadPlaybackViews();
        return;
    }
    KXMainAbstractViewController::observeValueForKeyPath(keyPath, object, change);
}

// Creates the panels and puts their views into the placeholders. The hand-offs react to later
// changes only, so the transport and zoom displays are brought up to date by hand here. A panel
// whose initialisation fails leaves its placeholder empty.
void KXPlaybackControlsController::loadPlaybackViews()
{
    ++mLoads;
    mTransport = std::make_unique<KXTransportationControlsViewController>();
    if (mTransport->initWithPlaybackController(mPlayer)) {
        kxFillSuperview(mTransport->view(), transportationPlaceholder);
        mTransport->updatePlaybackIndicators();
    }
    mOptions = std::make_unique<KXPlaybackOptionsViewController>();
    if (mOptions->initWithPlaybackController(mPlayer)) {
        kxFillSuperview(mOptions->view(), playbackOptionsPlaceholder);
        mOptions->updateZoomPopUp();
    }
    if (mFormatOptions)
        kxFillSuperview(mFormatOptions->view(), formatOptionsPlaceholder);
    mInfo = std::make_unique<KXCurrentPlaybackResourceInfoViewController>();
    if (mInfo->initWithPlaybackController(mPlayer))
        kxFillSuperview(mInfo->view(), additionalInfoPlaceholder);
    // Comes last because it does nothing until mInfo exists. The button starts unchecked, so the
    // information area begins collapsed.
    toggleAdditionalInfo(showAdditionalInfoButton);
}

// Sets the information area to its extended or collapsed height and passes the difference on to
// the strip and its window. On the first, collapsing call the area goes from 30 to 1, so d is -29
// and the strip shrinks from 66 to 37; an extended height of 120 would then give d = 119 and a
// strip of 156.
void KXPlaybackControlsController::toggleAdditionalInfo(QAbstractButton* sender)
{
    if (!additionalInfoPlaceholder || !mInfo)
        return;
    const bool shown = sender && sender->isChecked();
    const double target = shown ? mInfo->extendedViewSize().height() : kCollapsedInfoHeight;
    QWidget* strip = view();
    QWidget* host = strip ? strip->window() : nullptr;
    QRect placeholder = additionalInfoPlaceholder->geometry();
    // Working with the difference lets the strip and the window keep whatever other height they
    // have, and a repeated call with the same state gives 0.
    const int d = int(target) - placeholder.height();
    // Heights are whole pixels: the collapsed 1.0 stays 1.
    placeholder.setHeight(placeholder.height() + d);
    mInfo->setViewIsShown(shown);
    additionalInfoPlaceholder->setGeometry(placeholder);
    if (strip) {
        strip->resize(strip->width(), strip->height() + d);
        // A host window of its own grows at its bottom, its top edge kept.
        if (host && host != strip)
            host->resize(host->width(), host->height() + d);
    }
}
