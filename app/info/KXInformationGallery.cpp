/*
 * Registers the gallery's pages for the clip information panes and the information side tab, and
 * fills them from one sample library. The library is built on the first call of shared() and holds
 * clips, files, headers, sidecars and a finished job. A page function selects versions in it first
 * and then builds its pane on the library's selection controller. That controller is shared by the
 * pages, so building a page replaces the selection the earlier ones were built on.
 */
#include "app/info/KXInformationGallery.h"

#include "app/activity/KXActivityGeneralInfoViewController.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/browser/KXGalleryLibrary.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXFileInformationViewController.h"
#include "app/info/KXHeaderInfoViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/info/KXUserInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "model/KXActivityJob.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QToolButton>

namespace {

// Three clips with user information, the first with a QuickTime header and two sidecars (the
// second nested), and its three files: one online, one on an offline volume and one missing
// from an online volume; a finished offload job. Alive as long as the gallery.
struct KXInformationGalleryLibrary : KXGalleryLibrary
{
    KXInformationGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-information"))
    {
        // Without a context the lists stay empty and the selection controller stays null, so page
        // functions test the context before they select anything.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(
            c, XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature")), QStringLiteral("Day 1"));
        const QString mount = folder + QStringLiteral("/Volumes/Shuttle A");
        // Only the online volume's folder is created, and with it the A001 subfolder, because
        // opening a file for writing does not make missing directories. The offline volume's mount
        // path is never created.
        QDir().mkpath(mount + QStringLiteral("/A001"));
        const KXVolumeRef online = volume(QStringLiteral("Shuttle A"), mount, false);
        const KXVolumeRef offline = volume(QStringLiteral("Card A001"), folder + QStringLiteral("/Volumes/Card A001"), true);
        const char* comments[] = {"Focus buzz at the end, use the first half.", "", "Wide safety"};
        // The index drives the values: ratings run 4, 3, 2 and labels 2, 3, 4, while the middle
        // clip is unflagged and has no comment. The pages thus get both equal and differing
        // values.
        for (int i = 0; i < 3; ++i) {
            auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
            auto info = insert<KXUserInfo>(QStringLiteral("UserInfo"));
            info->setFlag(i != 1);
            info->setRating(4 - i);
            info->setLabel(i + 2);
            info->setComment(QString::fromUtf8(comments[i]));
            clip->setUserInfo(info);
            clips.append(clip);
            // Clips and versions are appended in step, so the version at an index belongs to the
            // clip at that index.
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        const KXVideoClipRef clip = clips.first();
        // The only one of the clip's three files that is written to disk, which makes it the
        // online one.
        const auto movie = file(clip, online, QStringLiteral("A001/A001C001.mov"));
        QFile written(movie->absoluteFilePath());
        if (written.open(QIODevice::WriteOnly))
            written.write("movie");
        // The same relative path as the online file, but on the volume flagged offline.
        file(clip, offline, QStringLiteral("A001/A001C001.mov"));
        // The record has no file behind it although its volume is online, which gives the missing
        // case.
        file(clip, online, QStringLiteral("A001/A001C001_proxy.mov"));

        // The numbers agree with each other: 1500 frames at 25 frames per second make a clip of
        // one minute.
        auto header = XBHeaderInfo::headerInfoWithDictionary<XBQTMovieHeaderInfo>(
            {{QStringLiteral("QTWidth"), 3840},
             {QStringLiteral("QTHeight"), 2160},
             {QStringLiteral("QTMediaFPS"), 25},
             {QStringLiteral("QTCodecName"), QStringLiteral("Apple ProRes 4444 XQ")},
             {QStringLiteral("QTSourceReel"), QStringLiteral("A001")},
             {QStringLiteral("QTDurationFrames"), 1500},
             {QStringLiteral("QTHasAudio"), QStringLiteral("YES")},
             {QStringLiteral("QTCopyright"), QString()}});
        // The header's class name is stored as the metadata's name, next to the data that class
        // produced.
        clip->setMetadata(metadata(XBQTMovieHeaderInfo::subclassName(), header->data()));
        // A flat sidecar, except for one list value.
        sidecar(clip, online, QStringLiteral("A001/A001C001.xml"),
                {{QStringLiteral("reelName"), QStringLiteral("A001")},
                 {QStringLiteral("cameraSerialNumber"), QStringLiteral("K1.0021877")},
                 {QStringLiteral("iso"), 800},
                 {QStringLiteral("lensNames"), QVariantList{QStringLiteral("32 mm"), QStringLiteral("50 mm")}}});
        // The nested sidecar: lensData is a map within the top map, and zoomRange a map within
        // lensData, so the pane has to show three levels.
        sidecar(clip, online, QStringLiteral("A001/A001C001_lens.json"),
                {{QStringLiteral("operator"), QStringLiteral("J. Okafor")},
                 {QStringLiteral("lensData"),
                  QVariantMap{
                      {QStringLiteral("focusDistance"), QStringLiteral("2.4 m")},
                      {QStringLiteral("iris"), QStringLiteral("T2.8")},
                      {QStringLiteral("zoomRange"), QVariantMap{{QStringLiteral("wideEnd"), QStringLiteral("24 mm")},
                                                                {QStringLiteral("longEnd"), QStringLiteral("70 mm")}}}}}});

        job = insert<KXActivityJob>(QStringLiteral("OffloadJob"));
        job->setName(QStringLiteral("Offload A001"));
        job->setStateIdentifier(KXWorkState::finishedSuccessfullyWorkState()->identifier());
        // The start is given in UTC, so it is the same instant whatever time zone the machine
        // uses.
        job->setStartDate(QDateTime(QDate(2026, 12, 16), QTime(14, 10), Qt::UTC));
        job->setProgress(1.0);
        context->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        // The current folder is the bin whose info the versions were inserted with.
        selection->setCurrentFolder(bin);
    }
    // Inserts an object and casts it to the class asked for. The cast gives null when the entity's
    // class is not T, and the callers use the result unchecked, so the type and the entity name
    // must be changed together.
    template <typename T> std::shared_ptr<T> insert(const QString& entity)
    {
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
    }
    // The offline state is set from the argument; nothing here looks at the disk to find it.
    KXVolumeRef volume(const QString& label, const QString& mount, bool offline)
    {
        auto made = insert<KXVolume>(QStringLiteral("Volume"));
        made->setLabel(label);
        made->setMountPath(mount);
        made->setIsOffline(offline);
        return made;
    }
    // Makes only the record of a file, owned by a clip or a sidecar. The size is a fixed 2.4
    // billion bytes, unrelated to the five bytes the constructor writes for the first movie.
    KXVideoResourceRef file(const KXResourceOwnerRef& owner, const KXVolumeRef& on, const QString& relativePath)
    {
        auto resource = insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setResourceType(1);
        resource->setVolume(on);
        resource->setRelativePath(relativePath);
        resource->setFileSize(2'400'000'000LL);
        resource->setOwner(owner);
        return resource;
    }
    KXMetadataRef metadata(const QString& subclassName, const QByteArray& data)
    {
        auto made = insert<KXMetadata>(QStringLiteral("Metadata"));
        made->setName(subclassName);
        made->setData(data);
        return made;
    }
    // Wraps the values in a sidecar header, stores its data as metadata, and gives the sidecar a
    // file record of its own before adding it to the clip. That file is not written to disk.
    void sidecar(const KXVideoClipRef& clip, const KXVolumeRef& on, const QString& relativePath, const QVariantMap& values)
    {
        auto header = XBHeaderInfo::headerInfoWithDictionary<XBSidecarHeaderInfo>({});
        header->setDataDict(values);
        auto made = insert<KXSidecar>(QStringLiteral("Sidecar"));
        // The last path section becomes the name: "A001/A001C001.xml" gives "A001C001.xml".
        made->setName(relativePath.section(QLatin1Char('/'), -1));
        made->setMetadata(metadata(XBSidecarHeaderInfo::subclassName(), header->data()));
        file(made, on, relativePath);
        clip->addSidecarsObject(made);
    }
    // The first version of the list becomes the current one; an empty list clears the current
    // version too.
    void select(const QList<KXVersionRef>& selected)
    {
        selection->setSelectedVersions(selected);
        selection->setCurrentVersion(selected.isEmpty() ? nullptr : selected.first());
    }
    static KXInformationGalleryLibrary& shared()
    {
        // Built once, on first use, and never deleted, so panes can hold its objects until the
        // program ends and no teardown runs among the other statics.
        static auto* library = new KXInformationGalleryLibrary;
        return *library;
    }

    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    KXActivityJobRef job;
    // Null when the library has no context.
    std::shared_ptr<KXSelectionController> selection;
};

// Builds a page for a pane class that can be constructed from a selection controller. The
// selection is set before the pane is made, so the pane finds it in place; without a context there
// is no page.
template <typename Pane> QWidget* kxPanePage(const QList<KXVersionRef>& selected)
{
    KXInformationGalleryLibrary& library = KXInformationGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    library.select(selected);
    auto pane = std::make_shared<Pane>(library.selection);
    return kxGalleryControllerPage(pane, pane->view());
}

QWidget* kxUserSinglePage()
{
    // value(0) gives a null version instead of failing on an empty list, and kxPanePage then
    // returns before using it.
    return kxPanePage<KXUserInfoViewController>({KXInformationGalleryLibrary::shared().versions.value(0)});
}

QWidget* kxUserMultiplePage()
{
    return kxPanePage<KXUserInfoViewController>(KXInformationGalleryLibrary::shared().versions);
}

QWidget* kxHeaderSidecarsPage()
{
    return kxPanePage<KXHeaderInfoViewController>({KXInformationGalleryLibrary::shared().versions.value(0)});
}

QWidget* kxFileRackPage()
{
    return kxPanePage<KXFileInformationViewController>({KXInformationGalleryLibrary::shared().versions.value(0)});
}

// The side tab and the list of jobs its Work pane follows, alive as long as the page.
struct KXInformationTabsPage
{
    // Declared before the tabs because members are destroyed in reverse order: the tab controller
    // keeps a plain pointer to this list, so the list must outlive it.
    KPArrayController jobs;
    std::unique_ptr<KXInformationTabController> tabs;
};

QWidget* kxTabsWorkPage()
{
    KXInformationGalleryLibrary& library = KXInformationGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    library.select({library.versions.value(0)});
    auto page = std::make_shared<KXInformationTabsPage>();
    page->tabs = std::make_unique<KXInformationTabController>(library.selection);
    // The page keeps the stored choice of the side tab as it is.
    page->tabs->tab().setUserDefaultsKey(QString());
    // The list has to be set before Work is selected, since the Work pane receives it only at the
    // moment it is made.
    page->tabs->setWorkItemsArrayController(&page->jobs);
    page->jobs.setContent({kpObjectValue(library.job)});
    // The tab controller observes this choice and makes the Work pane at once, as its constructor
    // has already finished.
    page->tabs->tab().setSelectedElement(KXInformationViewTab::work());
    // Selecting index 0 needs the job to be in the content already.
    page->jobs.setSelectionIndexes({0});
    return kxGalleryControllerPage(page, page->tabs->view());
}

} // namespace

void kxRegisterInformationGalleryPages(KPGallery& gallery)
{
    // The descriptions name values set in the library's constructor, such as rating 4 and label 2
    // of the first clip, so both have to change together.
    gallery.addPage({QStringLiteral("info.user.single"), QSize(320, 420),
                     QStringLiteral("user information of one flagged clip: rating 4, label 2, a comment"), kxUserSinglePage});
    gallery.addPage({QStringLiteral("info.user.multiple"), QSize(320, 420),
                     QStringLiteral("user information of three selected clips: the multiple-selection state"),
                     kxUserMultiplePage});
    gallery.addPage({QStringLiteral("info.header.sidecars"), QSize(320, 560),
                     QStringLiteral("header information of a QuickTime clip and two sidecars, the second nested"),
                     kxHeaderSidecarsPage});
    gallery.addPage({QStringLiteral("info.file.rack"), QSize(320, 680),
                     QStringLiteral("media rack of a clip with an online, an offline and a missing file"), kxFileRackPage});
    gallery.addPage({QStringLiteral("info.tabs.work"), QSize(320, 480),
                     QStringLiteral("the information side tab showing Work: the detail of a finished offload"),
                     kxTabsWorkPage});
}
