/*
 * Keeps two labels, a volume name and a path, in step with the item under the player's playhead.
 * Showing the line starts observation of the player; each notification only schedules a hand-off,
 * whose callback works out the path and refills the labels. A change of item looks the volume up
 * again, while a playhead move keeps the volume already found and redoes only the path.
 * initWithPlaybackController() has to succeed before the line is first shown: without a player,
 * showing sets the flag and observes nothing.
 */
#include "shared/shell/KXCurrentPlaybackResourceInfoViewController.h"

#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "shared/shell/KXMainThreadHandOff.h"
#include "shared/shell/KXPlaybackViewProtocol.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedTextFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

const QString KXCurrentPlaybackInfoViewIsShown = QStringLiteral("viewIsShown");
const QString KXCurrentPlaybackInfoViewPlayable = QStringLiteral("playbackController.itemAtPlayhead.playable");
const QString KXCurrentPlaybackInfoViewPlayhead = QStringLiteral("playbackController.timeline.playhead");

namespace {

// The player announces its own keys; the line's key paths reach it through these.
const QString kKXItemAtPlayhead = QStringLiteral("itemAtPlayhead");
const QString kKXPlayhead = QStringLiteral("playhead");

// The cell is a temporary that turns the identifier into a colour. Without a valid colour the
// label keeps its default palette.
QLabel* kxInfoCell(const QString& colorIdentifier)
{
    auto* label = new QLabel;
    KIColorizedSimpleTextFieldCell cell;
    cell.setColorIdentifier(colorIdentifier);
    cell.loadColors();
    if (cell.textColor.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, cell.textColor);
        label->setPalette(palette);
    }
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A view is built only for this controller class; for another owner the cast fails and the result
// is null.
const KPLayoutRegistration kKXInfoLayout("KXCurrentPlaybackResourceInfoViewController", [](KPResponder& owner) -> QWidget* {
    auto* info = dynamic_cast<KXCurrentPlaybackResourceInfoViewController*>(&owner);
    if (!info)
        return nullptr;
    auto* view = new QWidget;
    view->resize(584, 24);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(4, 2, 4, 2);
    QLabel* volume = kxInfoCell(KXColorKeyLightHUDValue);
    QLabel* path = kxInfoCell(KXColorKeyLightHUDLabel);
    // Plain text keeps QLabel from reading a file or volume name that contains tags as markup.
    path->setTextFormat(Qt::PlainText);
    volume->setTextFormat(Qt::PlainText);
    auto* reveal = new QToolButton;
    reveal->setText(QStringLiteral("→"));
    reveal->setAutoRaise(true);
    reveal->setToolTip(QStringLiteral("Show in File Manager"));
    // The button is the connection's context, so the connection ends with the button. The lambda
    // holds a bare controller pointer, which has to stay valid for as long as the button can be
    // clicked.
    QObject::connect(reveal, &QToolButton::clicked, reveal, [info] { info->revealInFinder(); });
    layout->addWidget(volume);
    layout->addWidget(path, 1);
    layout->addWidget(reveal);
    info->setCells(volume, path);
    return view;
});

// A frame sequence: present and of playing category 0.
bool kxIsSequence(const std::shared_ptr<KRPlayable>& playable)
{
    return playable && playable->playingCateogory == 0;
}

} // namespace

KXCurrentPlaybackResourceInfoViewController::KXCurrentPlaybackResourceInfoViewController()
    : mVolumeUpdate(std::make_unique<KXMainThreadHandOff>([this] { updateCurrentVolume(); })),
      mPathUpdate(std::make_unique<KXMainThreadHandOff>([this] { updateCurrentPath(); }))
{
}

KXCurrentPlaybackResourceInfoViewController::~KXCurrentPlaybackResourceInfoViewController()
{
    // Hiding takes this object off the player's observers before it goes. The player is held by a
    // bare pointer, so it must still exist here if the line is shown.
    setViewIsShown(false);
}

bool KXCurrentPlaybackResourceInfoViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    // A controller keeps its first player: a second call is refused, as is one made without a
    // registered layout, and both leave mPlayer unchanged.
    if (mPlayer || !KPLayouts::hasLayout(nibName()))
        return false;
    mPlayer = player;
    return true;
}

void KXCurrentPlaybackResourceInfoViewController::viewDidLoad()
{
    mExtendedSize = view()->size();
}

void KXCurrentPlaybackResourceInfoViewController::setCells(QLabel* volumeName, QLabel* relativePath)
{
    mVolumeCell = volumeName;
    mPathCell = relativePath;
    // Labels handed over late are filled at once with what is already known.
    refreshCells();
}

QString KXCurrentPlaybackResourceInfoViewController::volumeName() const
{
    return mVolume ? mVolume->label() : QString();
}

void KXCurrentPlaybackResourceInfoViewController::setViewIsShown(bool shown)
{
    if (shown == mShown)
        return;
    changeValueForKey(KXCurrentPlaybackInfoViewIsShown, [&] { mShown = shown; });
    if (!mPlayer)
        return;
    if (shown) {
        mPlayer->addObserver(this, kKXItemAtPlayhead);
        mObservingPlayable = true;
        // The initial report: the item at the playhead as it stands.
        mOnSequence = false;
        const auto item = mPlayer->itemAtPlayhead();
        if (kxIsSequence(item ? item->playable() : nullptr)) {
            mOnSequence = true;
            setObservingPlayhead(true);
        }
        // Scheduled even with no item at the playhead: the path is then empty, the volume is
        // dropped and both labels are cleared of what an earlier showing left.
        mVolumeUpdate->schedule();
    } else {
        // The line may have been marked shown before it had a player; nothing was added then, so
        // nothing is removed.
        if (mObservingPlayable)
            mPlayer->removeObserver(this, kKXItemAtPlayhead);
        mObservingPlayable = false;
        setObservingPlayhead(false);
    }
}

void KXCurrentPlaybackResourceInfoViewController::setObservingPlayhead(bool observe)
{
    // Comparing with the flag keeps adding and removing strictly paired, however often the same
    // state is asked for.
    if (observe == mObservingPlayhead || !mPlayer)
        return;
    if (observe)
        mPlayer->addObserver(this, kKXPlayhead);
    else
        mPlayer->removeObserver(this, kKXPlayhead);
    mObservingPlayhead = observe;
}

void KXCurrentPlaybackResourceInfoViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                                         const KPKeyValueChange& change)
{
    // The player is known by its protocol type and the sender as a KPObject, so the cast is needed
    // to compare the two. Notifications from other objects go to the base class.
    if (!mPlayer || object != dynamic_cast<KPObject*>(mPlayer)) {
        KPViewController::observeValueForKeyPath(keyPath, object, change);
        return;
    }
    if (keyPath == kKXItemAtPlayhead) {
        const auto item = mPlayer->itemAtPlayhead();
        const bool onSequence = kxIsSequence(item ? item->playable() : nullptr);
        // Going from one sequence to another keeps the playhead observation; only a switch between
        // sequence and other material, or no item, changes it.
        if (onSequence != mOnSequence) {
            mOnSequence = onSequence;
            setObservingPlayhead(onSequence);
        }
        mVolumeUpdate->schedule();
    } else if (keyPath == kKXPlayhead) {
        mPathUpdate->schedule();
    }
}

QString KXCurrentPlaybackResourceInfoViewController::absoluteMoviePath() const
{
    const auto item = mPlayer ? mPlayer->itemAtPlayhead() : nullptr;
    const auto playable = item ? item->playable() : nullptr;
    if (!playable)
        return QString();
    if (playable->playingCateogory != 0)
        return playable->movieFilePath;
    const auto timeline = mPlayer->timeline();
    // The playhead counts from the start of the item. With startFrame 1001, playhead 24, 7 digits,
    // prefix "a_" and postfix ".dpx" the result is "a_0001025.dpx". Without a timeline the start
    // frame is used.
    const qint64 frame = playable->startFrame + (timeline ? qint64(timeline->itemRelativePlayhead()) : 0);
    // The digits are a minimum width: 12345 with 4 digits stays 12345. The lower bound matters
    // because a negative width would make arg() pad on the right.
    const int digits = int(std::clamp<qint64>(playable->numberOfDigits, 0, 32));
    return playable->prefix + QStringLiteral("%1").arg(frame, digits, 10, QLatin1Char('0')) + playable->postfix;
}

void KXCurrentPlaybackResourceInfoViewController::applyPath(const QString& path, bool findVolume)
{
    if (findVolume) {
        KXVolumeRef volume;
        if (!path.isEmpty()) {
            // A lookup that has been set replaces the model manager entirely, even when it finds
            // no volume.
            if (mLookup) {
                volume = mLookup(path);
            } else if (KXModelManager* manager = KXModelManager::existingSharedModelManager()) {
                if (const auto context = manager->managedObjectContext())
                    volume = XMManagedObjectContext::volumeForPath(context.get(), path, false);
            }
        }
        mVolume = volume;
    }
    // A path the volume cannot make relative is shown whole, without the volume's name.
    const QString relative = mVolume ? mVolume->relativePathForPath(path) : QString();
    // The test is for null, not empty: an empty but non-null relative path still counts as lying
    // on the volume and keeps its name.
    if (mVolume && relative.isNull()) {
        mVolume.reset();
        mRelativePath = path;
    } else {
        mRelativePath = relative;
    }
    refreshCells();
}

void KXCurrentPlaybackResourceInfoViewController::updateCurrentVolume()
{
    applyPath(absoluteMoviePath(), true);
}

void KXCurrentPlaybackResourceInfoViewController::updateCurrentPath()
{
    applyPath(absoluteMoviePath(), false);
}

void KXCurrentPlaybackResourceInfoViewController::refreshCells()
{
    // The labels are held by QPointer, so an update that arrives after the view is destroyed finds
    // null and does nothing.
    if (mVolumeCell)
        mVolumeCell->setText(volumeName());
    if (mPathCell)
        mPathCell->setText(mRelativePath);
}

void KXCurrentPlaybackResourceInfoViewController::revealInFinder()
{
    // The path is worked out afresh, since the stored one may be relative to the volume and may
    // lag behind the playhead until a scheduled update has run.
    const QString path = absoluteMoviePath();
    if (!path.isEmpty())
        KPPresenter::shared().revealInFileManager({path});
}
