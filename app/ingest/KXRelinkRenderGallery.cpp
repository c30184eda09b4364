/*
 * Builds sample pages for the relink wizard and the render choosers and registers them with the
 * gallery. The pages draw on one shared library of clips, files, presets and configurations, made
 * when first asked for. Each page function creates its own wizard or chooser over that library,
 * brings it into the state to be shown and hands it to a page helper along with the widget. A page
 * function returns null when its view or wizard cannot be made.
 */
#include "app/ingest/KXRelinkRenderGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/ingest/KXRelinkWizard.h"
#include "app/ingest/KXRenderPresetChoosers.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardsGallery.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPopUpButton.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Five clips with checksums, a folder of moved files (two copies of one clip, one clip missing)
// and a project with three presets and three configurations, one of them offline; alive as long
// as the gallery.
struct KXRelinkRenderGalleryLibrary : KXGalleryLibrary
{
    KXRelinkRenderGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-relink-render"))
    {
        // Without a context nothing is inserted, and clips, project and selection stay empty.
        if (!context)
            return;
        auto volume =
            std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        // The clips' recorded home is "old", while the files are written below "new", which is
        // what gives the relink step something to find.
        volume->setMountPath(QDir(folder).filePath(QStringLiteral("old")));
        const QString moved = QDir(folder).filePath(QStringLiteral("new"));
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("A001C00%1_261218_R1AB").arg(i);
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(name);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            // The first clip is recorded as /A001/A001C001_261218_R1AB.mov, but its file lies
            // under A001R1 in the new folder. File name and size agree while the parent folder
            // differs.
            resource->setRelativePath(QStringLiteral("/A001/%1.mov").arg(name));
            resource->setVolume(volume);
            // Must equal the byte count passed to write() below: clip 3 is recorded with 1003
            // bytes and its file gets 1003.
            resource->setFileSize(1000 + i);
            resource->setResourceType(1);
            resource->setOwner(clip);
            auto hash =
                std::dynamic_pointer_cast<KXHashInfo>(context->insertNewObjectForEntityForName(QStringLiteral("HashInfo")));
            // All five clips carry the same checksum, and it is not computed from the files
            // written here.
            hash->setSha1(QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
            hash->setResourceOwner(clip);
            clips.append(clip);
            // The fifth clip has its records but no file, so it is the one left without a match.
            if (i == 5)
                continue;
            write(QStringLiteral("%1/A001R1/%2.mov").arg(moved, name), 1000 + i);
            // Clip 2 gets a second file of the same name and size under "backup", giving it two
            // candidates.
            if (i == 2)
                write(QStringLiteral("%1/backup/A001R1/%2.mov").arg(moved, name), 1000 + i);
        }
        newFolder = moved;

        project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Feature"));
        selection = std::make_shared<KXSelectionController>(context);
        // The choosers receive this selection and not the project, so the project has to be made
        // current here.
        selection->setCurrentProject(project);
        const auto dailies = preset(QStringLiteral("Dailies"), KREnumCodec::proRes422(), KREnumOutputSize::fullHD());
        // The result is not kept, as no configuration uses this preset; it is there to be listed
        // in the project.
        preset(QStringLiteral("Editorial"), KREnumCodec::proRes422Proxy(), KREnumOutputSize::HD());
        const auto web = preset(QStringLiteral("Web"), KREnumCodec::H264(), KREnumOutputSize::HD());
        // Two enabled configurations on plain paths, each with its own preset. The offline one
        // further down reuses the Dailies preset, so three configurations share two presets.
        for (const auto& [path, chosen] :
             {std::pair{QStringLiteral("/srv/dailies/"), dailies}, std::pair{QStringLiteral("/srv/web/"), web}})
            if (const auto configuration =
                    XMManagedObjectContext::insertNewRenderConfigurationWithPath(context.get(), path, chosen, project))
                configuration->setEnabled(true);
        auto shuttle =
            std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        shuttle->setMountPath(QStringLiteral("/media/SHUTTLE"));
        shuttle->setIsOffline(true);
        if (const auto offline = XMManagedObjectContext::insertNewRenderConfigurationWithPath(
                context.get(), QStringLiteral("/media/SHUTTLE/renders/"), dailies, project)) {
            offline->setEnabled(true);
            // The volume is attached by hand, since the shuttle is a record and not a mounted
            // disk. The relative path is the part of /media/SHUTTLE/renders/ below the mount path
            // /media/SHUTTLE.
            offline->destinationPath()->setVolumeInfo(shuttle);
            offline->destinationPath()->setRelativePath(QStringLiteral("/renders/"));
        }
        // Comes after the last insert, so that the pages start from a context with its pending
        // changes already processed.
        context->processPendingChanges();
    }
    static void write(const QString& path, int bytes)
    {
        // The parent folders have to exist first, because opening a QFile for writing does not
        // create them.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'x'));
    }
    // Stores the codec and size as serialized export settings under the "export" key and adds the
    // preset to the project. The project must therefore have been inserted before the first call.
    KXRenderPresetRef preset(const QString& name, const KREnumElementRef& codec, const KREnumElementRef& size)
    {
        KRQuicktimeExportSettings settings;
        settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(codec));
        settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(size));
        return XMManagedObjectContext::insertNewRenderPresetWithName(
            context.get(), name, {{QStringLiteral("export"), settings.serializationDictionary()}}, project);
    }
    QList<KXResourceOwnerRef> clips;
    QString newFolder;
    KXFolderRef project;
    std::shared_ptr<KXSelectionController> selection;
};

KXRelinkRenderGalleryLibrary& kxRelinkRenderGalleryLibrary()
{
    // Built on first use and then shared, so a page that changes the records changes them for the
    // pages opened later. Being static, it also outlives the wizards and choosers that point into
    // it.
    static KXRelinkRenderGalleryLibrary library;
    return library;
}

std::shared_ptr<KXRelinkWizard> kxRelinkGalleryWizard()
{
    KXRelinkRenderGalleryLibrary& library = kxRelinkRenderGalleryLibrary();
    // A fresh wizard per call, so the folder and matches set by the review page do not show up on
    // the choose page.
    auto wizard = std::make_shared<KXRelinkWizard>(library.selection);
    wizard->setBinName(QStringLiteral("A001"));
    if (!wizard->prepareWizardWithOwners(library.clips))
        return nullptr;
    return wizard;
}

// The panel with its titles, kept alive by the page.
QWidget* kxRelinkPanelPage(const std::shared_ptr<KXRelinkWizard>& wizard)
{
    // Takes a null wizard as well, which lets kxRelinkChoosePage pass on the result without a
    // test.
    if (!wizard || !wizard->wizardPanelController())
        return nullptr;
    wizard->wizardPanelController()->updateTitles();
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

QWidget* kxRelinkChoosePage()
{
    return kxRelinkPanelPage(kxRelinkGalleryWizard());
}

QWidget* kxRelinkReviewPage()
{
    // Set before the wizard is created, so the step finds the switch on from the start. It is
    // written to the standard defaults and not to this wizard alone.
    KPUserDefaults::standardUserDefaults().setBool(true, KXRelinkMatchingWizardStep::replaceMissingResourcesKey);
    const auto wizard = kxRelinkGalleryWizard();
    if (!wizard)
        return nullptr;
    const auto step = wizard->matchingWizardStep();
    // The folder comes first, then its files, then the matching, which needs those files as
    // candidates. The outline is expanded last, as its rows depend on the matches.
    step->setFolderURL(kxRelinkRenderGalleryLibrary().newFolder);
    step->addFilesFromFolderURL(kxRelinkRenderGalleryLibrary().newFolder);
    step->rematch();
    if (QTreeView* outline = step->outlineView())
        outline->expandAll();
    return kxRelinkPanelPage(wizard);
}

QWidget* kxConfigurationsPage()
{
    auto chooser = std::make_shared<KXRenderConfigurationChooserViewController>(kxRelinkRenderGalleryLibrary().selection);
    QWidget* view = chooser->view();
    if (!view)
        return nullptr;
    QWidget* page = kxGalleryControllerPage(chooser, view);
    // The first row's pop-up open, showing its two-line items.
    QTimer::singleShot(300, view, [view] {
        if (auto* popUp = view->findChild<KPPopUpButton*>(QStringLiteral("presetPopUp")))
            popUp->showPopup();
    });
    return page;
}

QWidget* kxPresetsPage()
{
    auto chooser = std::make_shared<KXRenderPresetChooserViewController>(kxRelinkRenderGalleryLibrary().selection);
    QWidget* view = chooser->view();
    if (!view)
        return nullptr;
    // Indexes start at 0, so this selects the second preset. It follows the view() call, which
    // comes first so that the chooser is set up.
    chooser->presetArrayController()->setSelectionIndexes({1});
    return kxGalleryControllerPage(chooser, view);
}

QWidget* kxDetailR3DPage()
{
    auto chooser = std::make_shared<KXRenderConfigurationChooserViewController>(kxRelinkRenderGalleryLibrary().selection);
    // The chooser's own view is not shown on this page, but it is asked for first because the
    // detail controller and the row selection belong to the chooser.
    if (!chooser->view())
        return nullptr;
    const auto detail = chooser->presetDetailViewController();
    QWidget* tabs = detail->view();
    if (!tabs)
        return nullptr;
    // The identifiers are given before updateFromSelection, so that the refresh already knows it
    // deals with R3D clips when it sets up the tabs.
    detail->setClipInputDeviceIdentifiers(
        std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("com.korvane.importPlugin.r3d")}));
    chooser->selectRow(0);
    detail->updateFromSelection();
    // Picks the last tab, whatever their number: with two tabs the index is 1.
    if (auto* tabView = detail->tabView())
        tabView->setCurrentIndex(tabView->count() - 1);
    // The page shows the detail tabs but is given the chooser, which the tabs depend on for their
    // selection.
    return kxGalleryControllerPage(chooser, tabs);
}
} // namespace

void kxRegisterRelinkRenderGalleryPages(KPGallery& gallery)
{
    // Each entry gives a page name, a size, a description of what should be visible and the
    // function that builds it. Functions are passed and not widgets, so this code does not itself
    // create the sample library. When a page function or the sample data changes, the description
    // has to change with it: "five clips" and "three configurations" repeat counts set in the
    // library's constructor.
    gallery.addPage({QStringLiteral("ingest.relink.choose"), QSize(780, 520),
                     QStringLiteral("the relink step before a folder is chosen: five clips, no matches"), kxRelinkChoosePage});
    gallery.addPage({QStringLiteral("ingest.relink.review"), QSize(780, 520),
                     QStringLiteral("matches of a moved folder: a compound row expanded, one clip without a match, the "
                                    "replace subtitle"),
                     kxRelinkReviewPage});
    gallery.addPage({QStringLiteral("ingest.render.configurations"), QSize(640, 420),
                     QStringLiteral("three configurations, one offline, the first row's pop-up open with two-line items"),
                     kxConfigurationsPage});
    gallery.addPage({QStringLiteral("ingest.render.presets"), QSize(520, 300),
                     QStringLiteral("the project's three presets, the second selected"), kxPresetsPage});
    gallery.addPage({QStringLiteral("ingest.render.detail.r3d"), QSize(520, 260),
                     QStringLiteral("the preset detail of RED clips: the movie tab and the RED tab"), kxDetailR3DPage});
}
