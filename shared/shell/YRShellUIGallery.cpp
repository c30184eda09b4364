/*
 * Supplies the gallery with ready-made examples of the timeline strip, the navigator and the
 * player with its timeline. Registration hands over a name, size, description and builder function
 * for each page; the widget is made when that builder is called. The strip and player builders
 * take their clips from one shared sample library in a temporary folder, while the navigator pages
 * need only titles and lengths. Strip and navigator widgets act as their own data sources, so they
 * attach themselves, load, and detach again on destruction. The player page hangs its supporting
 * objects on the window it fills.
 */
#include "shared/shell/YRShellUIGallery.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "datastore/KDModelManager.h"
#include "model/KXCuePoint.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/rendering/ui/KRPlatformRenderingUIGallery.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXHUDGallery.h"
#include "shared/shell/KXHUDWindow.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"
#include "shared/shell/KXMainWindow.h"
#include "shared/shell/KXPlaybackHUDs.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXTimelineViewController.h"
#include "shared/shell/testing/KXTestPlaybackController.h"
#include "shared/shell/KXPlaybackControlsGallery.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineView.h"

#include <QDir>

namespace {

// Clip versions in a sample library that lives as long as the gallery.
struct YRGalleryClips
{
    // Built on first use and not deleted, so versions that page widgets still hold do not outlive
    // their context. The pages that use it add their objects to the same library.
    static YRGalleryClips& shared()
    {
        static YRGalleryClips* clips = new YRGalleryClips;
        return *clips;
    }
    YRGalleryClips()
    {
        // The store file goes into a temporary folder and is opened with the last of the installed
        // models; with none installed the model path is empty.
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-timeline"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    }
    // Inserts a clip with one version, outside any folder. In and out points default to -1, which
    // inOutRegions takes as unset, so nothing is shaded. Gives null when the context is missing,
    // so callers test the result before using it.
    KXVideoVersionRef version(qint64 frames, qint64 in = -1, qint64 out = -1)
    {
        if (!context)
            return nullptr;
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoVersion")));
        clip->setDuration(frames);
        version->setVideoClip(clip);
        version->setInPoint(in);
        version->setOutPointInclusive(out);
        return version;
    }
    // The cue point is hung on the clip, not on the version, so other versions of that clip share
    // it. The version must not be null and must have a clip. A duration of 0 gives a bare marker;
    // a longer one adds a bar of that many frames.
    KXCuePointRef addCuePoint(const KXVideoVersionRef& version, qint64 frame, qint64 duration)
    {
        auto cue =
            std::dynamic_pointer_cast<KXCuePoint>(context->insertNewObjectForEntityForName(QStringLiteral("CuePoint")));
        cue->setFramePosition(frame);
        cue->setDuration(duration);
        version->videoClip()->addCuePointsObject(cue);
        return cue;
    }
    // A media bin of named clips with one version each, at 24 fps.
    KXFolderRef bin(const QList<std::pair<QString, qint64>>& clips)
    {
        if (!context)
            return nullptr;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Gallery"));
        const KXFolderRef folder = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        for (const auto& [name, frames] : clips) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(name);
            clip->setDuration(frames);
            clip->setFps(24.0);
            // The owner passed for the version is the bin's info object, not the folder.
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, folder->mediaBinInfo());
        }
        return folder;
    }
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
};

// A timeline strip that owns its data source: fixed clips and one seeker label.
class YRGalleryTimeline : public YRTimelineView, public YRTimelineViewDataSource
{
public:
    // The base classes are built before the clip list and the label, so the view gets its data
    // source only here, where both can be read. setDataSource precedes reloadData, which needs a
    // source to load from.
    YRGalleryTimeline(const QList<KXVideoVersionRef>& clips, const QString& label) : mClips(clips), mLabel(label)
    {
        setBackgroundColor(QColor::fromRgbF(0.16f, 0.16f, 0.16f));
        setDataSource(this);
        reloadData();
    }
    // The clip list and the data source part are destroyed before the view base, so the view has
    // to drop its pointer to them first.
    ~YRGalleryTimeline() override { setDataSource(nullptr); }
    qint64 numberOfClipsInTimelineView(YRTimelineView&) override { return mClips.size(); }
    KXVideoVersionRef timelineViewClipForIndex(YRTimelineView&, quint64 index) override
    {
        return mClips.at(qsizetype(index));
    }
    void cuePointAtCurrentFrameForTimelineView(YRTimelineView&) override {}
    // The text is the same for every clip and frame, so the label reads alike wherever the seeker
    // is placed.
    std::optional<QString> timelineViewLabelForFrameAtIndexPath(YRTimelineView&, const KUIndexPath&) override
    {
        return mLabel;
    }

private:
    QList<KXVideoVersionRef> mClips;
    QString mLabel;
};

// Testing the first version is enough: version() gives null only for a missing context, and then
// all three are null. Index paths take the frame first and the clip second, so the playhead goes
// to frame 50 of the middle clip, between its in point 10 and out point 100, and the seeker to
// frame 12 of the last. Layout comes after positioning because the label's place depends on the
// seeker.
QWidget* yrStripPage()
{
    YRGalleryClips& clips = YRGalleryClips::shared();
    const KXVideoVersionRef first = clips.version(48, 6, 40);
    const KXVideoVersionRef second = clips.version(120, 10, 100);
    const KXVideoVersionRef third = clips.version(24);
    if (!first)
        return nullptr;
    clips.addCuePoint(second, 30, 0);
    clips.addCuePoint(second, 70, 12);
    auto* view = new YRGalleryTimeline({first, second, third}, QStringLiteral("01:00:10:05"));
    view->resize(600, 30);
    view->positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(50, 1));
    view->positionSeekerOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(12, 2));
    view->layoutIfNeeded();
    return view;
}

// Ten frames in 200 points make 20 points a frame, well above the 4 that frameMarkerXs asks for.
// In point 1 and out point 8 leave one frame outside at either end. Playhead and seeker sit on
// neighbouring frames because the clip layer draws no seeker on the playhead's own frame.
QWidget* yrFrameMarkersPage()
{
    const KXVideoVersionRef version = YRGalleryClips::shared().version(10, 1, 8);
    if (!version)
        return nullptr;
    auto* view = new YRGalleryTimeline({version}, QStringLiteral("6"));
    view->resize(210, 30); // a bar of 200 points
    view->positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(5, 0));
    view->positionSeekerOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(6, 0));
    view->layoutIfNeeded();
    return view;
}

// A navigator that owns its data source: titled segments of fixed lengths.
class YRGalleryNavigator : public YRTimelineNavigatorView, public YRTimelineNavigatorViewDataSource
{
public:
    YRGalleryNavigator(const QList<std::pair<QString, float>>& segments, const KPIndexSet& selected) : mSegments(segments)
    {
        setBackgroundColor(QColor::fromRgbF(0.16f, 0.16f, 0.16f));
        setDataSource(this);
        reloadData();
        // The selection is given as segment indexes, so it follows reloadData, once the segments
        // it refers to have been loaded.
        setSelectedSegments(selected);
    }
    // Detached for the same reason as the timeline strip: the segment list is destroyed before the
    // view base.
    ~YRGalleryNavigator() override { setDataSource(nullptr); }
    qint64 numberOfSegmentsForTimelineNavigator(YRTimelineNavigatorView&) override { return mSegments.size(); }
    float timelineNavigatorLengthOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        return mSegments.at(qsizetype(index)).second;
    }
    QString timelineNavigatorTitleOfSegmentAtIndex(YRTimelineNavigatorView&, quint64 index) override
    {
        return mSegments.at(qsizetype(index)).first;
    }

private:
    QList<std::pair<QString, float>> mSegments;
};

// Indexes count from zero, so 2 and 4 select A001C007 and B002C002. The lengths are only weights:
// they add up to 1296, so the 360 of A001C007 takes a little over a quarter of the room.
QWidget* yrNavigatorPage()
{
    auto* view = new YRGalleryNavigator({{QStringLiteral("A001C003"), 240},
                                         {QStringLiteral("A001C004"), 120},
                                         {QStringLiteral("A001C007"), 360},
                                         {QStringLiteral("B002C001"), 96},
                                         {QStringLiteral("B002C002"), 300},
                                         {QStringLiteral("B002C005"), 180}},
                                        KPIndexSet{2, 4});
    view->resize(640, 30);
    return view;
}

// By the figures of segmentLayout the middle segment gets 120/620 of 408 points, about 79, which
// is too little for its title; it is also the selected one.
QWidget* yrNavigatorLongTitlesPage()
{
    auto* view = new YRGalleryNavigator({{QStringLiteral("Sunrise over the harbour, second unit"), 200},
                                         {QStringLiteral("Interior kitchen, morning, take 12"), 120},
                                         {QStringLiteral("Car chase through the old town"), 300}},
                                        KPIndexSet{1});
    view->resize(420, 30);
    return view;
}

// The player with the timeline controller under it. The controller is the process's one
// instance: the page makes it for its own player, library and selection and deletes it with
// its window, which empties the shared slot again; when another instance exists already the
// page shows no controller rather than one that belongs to someone else.
class YRGalleryPlayerPage final : public QObject
{
public:
    // The order matters: the player comes first because the controller is made with it, and the
    // folder is set before versions are selected by index. Either early return leaves a page with
    // the picture alone and a null controller.
    explicit YRGalleryPlayerPage(KXMainWindow* window) : QObject(window)
    {
        player = std::make_unique<KXTestPlaybackController>(window);
        player->playbackView()->setGeometry(0, 0, 720, 405);
        player->playbackView()->setTimeline(krGalleryColourBarsTimeline());
        krGalleryWaitForPicture(*player->playbackView());
        YRGalleryClips& clips = YRGalleryClips::shared();
        const KXFolderRef day = clips.bin({{QStringLiteral("A001C001_230512_R1AB"), 120},
                                           {QStringLiteral("A001C002_230512_R1AB"), 240},
                                           {QStringLiteral("A001C003_230512_R1AB"), 96},
                                           {QStringLiteral("A001C004_230512_R1AB"), 180},
                                           {QStringLiteral("A001C005_230512_R1AB"), 72}});
        if (!day)
            return;
        selection = std::make_shared<KXSelectionController>(clips.context);
        selection->initSingleton();
        selection->setCurrentFolder(day);
        KXTimelineViewController* shared =
            KXTimelineViewController::sharedControllerWithWindow(window, player.get(), &browser, selection);
        // Comparing players tells a controller made by this call from an earlier one. Only the
        // page's own is stored, as the destructor deletes whatever is stored.
        if (!shared || shared->plawBackViewController() != player.get())
            return;
        controller = shared;
        // Qt hides a widget when its parent is set, hence the show() below. The view starts at
        // 405, right under the picture, and its 58 points end at the window height of 463.
        controller->view()->setParent(window);
        controller->view()->setGeometry(0, 405, 720, 58);
        controller->view()->show();
        // These are the second, third and fourth of the five clips. The timeline numbers only the
        // selected ones, so versions.at(2) below is its clip 1.
        selection->setSelectedVideoVersionIndexes(KPIndexSet{1, 2, 3});
        const QList<KXVideoVersionRef> versions = selection->videoVersions().value_or(QList<KXVideoVersionRef>());
        // The playhead on a cue point of the second selected clip, its label up.
        clips.addCuePoint(versions.at(2), 30, 12)->setName(QStringLiteral("Slate"));
        selection->setCurrentVideoVersion(versions.at(2));
        // The cue point covers frames 30 to 41, so frame 36 lies inside it without being its first
        // frame.
        controller->timelineView()->positionPlayheadOnFrameAtIndexPath(YRTimelineIndexPath::indexPathForFrame(36, 1));
        controller->cuePointAtCurrentFrame();
        if (KXHUDWindow* label = controller->cuePointNameController()->playbackViewHUD()) {
            label->stopFade(); // as at the end of the fade-in
            label->setAlphaValue(1.0);
        }
    }
    // The body runs before the members are destroyed, so the controller goes while the player,
    // selection and browser it was given still exist. After an early return the pointer is null
    // and the delete does nothing.
    ~YRGalleryPlayerPage() override { delete controller; }

    // Reports the player tab whatever is set, so to the controller the player is always the tab in
    // front.
    struct Browser : KXMainBrowserViewProtocol
    {
        int tabViewIndex() const override { return kPlayerTabIndex; }
        void setTabViewIndex(int) override {}
    };
    std::unique_ptr<KXTestPlaybackController> player;
    std::shared_ptr<KXSelectionController> selection;
    Browser browser;
    KXTimelineViewController* controller = nullptr;
};

QWidget* yrPlayerTimelinePage()
{
    auto* window = new KXMainWindow;
    window->resize(720, 463);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x26, 0x26, 0x26));
    window->setPalette(palette);
    // Without this, a window placed inside another widget would not paint the palette's window
    // colour behind its children.
    window->setAutoFillBackground(true);
    // The window owns the page object as its QObject parent, so deleting the window also ends the
    // page and its controller.
    new YRGalleryPlayerPage(window);
    return window;
}

} // namespace

// The sizes repeat those set in the builders, so change both together. The strip and frame marker
// builders give null when the sample library has no context, which their caller has to allow for.
void yrRegisterShellUIGalleryPages(KPGallery& gallery)
{
    kxRegisterHUDGalleryPages(gallery);
    kxRegisterPlaybackControlsGalleryPages(gallery);
    gallery.addPage({QStringLiteral("timeline.strip"), QSize(600, 30),
                     QStringLiteral("three clips of 48, 120 and 24 frames: in and out regions, the playhead in the "
                                    "second with two cue points, the seeker labelled 01:00:10:05 on the third"),
                     yrStripPage});
    gallery.addPage({QStringLiteral("timeline.strip.frameMarkers"), QSize(210, 30),
                     QStringLiteral("ten frames in 200 points with frame markers, the playhead on frame 5 and the "
                                    "seeker on frame 6"),
                     yrFrameMarkersPage});
    gallery.addPage({QStringLiteral("timeline.navigator"), QSize(640, 30),
                     QStringLiteral("six titled segments by length, the third and fifth selected"), yrNavigatorPage});
    gallery.addPage({QStringLiteral("player.timeline"), QSize(720, 463),
                     QStringLiteral("a fitted colour-bar frame with the timeline and the navigator below: five clips "
                                    "listed, three selected, the playhead on a cue point with its label up"),
                     yrPlayerTimelinePage});
    gallery.addPage({QStringLiteral("timeline.navigator.longTitles"), QSize(420, 30),
                     QStringLiteral("titles longer than their segments are cut at the end"), yrNavigatorLongTitlesPage});
}
