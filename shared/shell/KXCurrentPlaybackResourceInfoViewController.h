#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>

class KXMainThreadHandOff;
class KXPlaybackViewProtocol;
class QLabel;

// Key paths the information line watches.
extern const QString KXCurrentPlaybackInfoViewIsShown;
extern const QString KXCurrentPlaybackInfoViewPlayable;
extern const QString KXCurrentPlaybackInfoViewPlayhead;

// The information line of the playback controls: the volume that holds the file under the
// playhead and the file's path on it, with a reveal button. A frame sequence names the frame's
// own file and follows the playhead; a movie changes only with the clip. The player is
// observed only while the line is shown. A path that the volume cannot make relative (no
// mount path, or another mount) is shown whole, without volume name. The cells take the theme
// colours KXColorKeyLightHUDValue (volume) and KXColorKeyLightHUDLabel (path).
class KXCurrentPlaybackResourceInfoViewController : public KPViewController
{
    KP_OBJECT(KXCurrentPlaybackResourceInfoViewController)
public:
    using VolumeLookup = std::function<KXVolumeRef(const QString& path)>;

    KXCurrentPlaybackResourceInfoViewController();
    ~KXCurrentPlaybackResourceInfoViewController() override;

    bool initWithPlaybackController(KXPlaybackViewProtocol* player);
    // The library's volume of a path (never created); by default the shared model manager's.
    void setVolumeLookup(VolumeLookup lookup) { mLookup = std::move(lookup); }

    void viewDidLoad() override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    bool viewIsShown() const { return mShown; }
    void setViewIsShown(bool shown);
    QSizeF extendedViewSize() const { return mExtendedSize; }
    KXVolumeRef currentPlaybackVolume() const { return mVolume; }
    QString relativePath() const { return mRelativePath; }
    QString volumeName() const;
    // Whether the playhead is observed (the line shown over a frame sequence).
    bool isObservingPlayhead() const { return mObservingPlayhead; }
    bool isObservingPlayable() const { return mObservingPlayable; }

    // The file under the playhead: the movie, or the sequence's frame file; null without item.
    QString absoluteMoviePath() const;
    void updateCurrentVolume();
    void updateCurrentPath();
    // Reveals the file through the presenter (the file manager).
    void revealInFinder();

    void setCells(QLabel* volumeName, QLabel* relativePath);

private:
    void applyPath(const QString& path, bool findVolume);
    void setObservingPlayhead(bool observe);
    void refreshCells();

    KXPlaybackViewProtocol* mPlayer = nullptr;
    VolumeLookup mLookup;
    QSizeF mExtendedSize;
    KXVolumeRef mVolume;
    QString mRelativePath;
    QPointer<QLabel> mVolumeCell;
    QPointer<QLabel> mPathCell;
    std::unique_ptr<KXMainThreadHandOff> mVolumeUpdate;
    std::unique_ptr<KXMainThreadHandOff> mPathUpdate;
    bool mShown = false;
    bool mObservingPlayable = false;
    bool mObservingPlayhead = false;
    bool mOnSequence = false;
};
