/*
 * Builds gallery pages that show the export tab and its submit panel with sample presets and
 * clusters. A page's function gets the selection, and kxGalleryTab() then writes the Compressor
 * settings to the user defaults, creates the tab over that selection and ticks versions. The page
 * functions bring the tab into the wanted state through its compressor controller and hand over
 * the view or the panel. The preset folder is made once and shared, whereas the defaults are
 * written again for each page, because the pages need different values.
 */
#include "app/exchange/KXCompressorGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/exchange/KXExportCompressorController.h"
#include "app/exchange/KXMainExportViewController.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>

namespace {

// A preset folder of two groups (one empty) and three presets.
QString kxGalleryPresetsFolder()
{
    // The static makes the folder on the first call only; later pages read the same files.
    static const QString folder = [] {
        const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-compressor"));
        // Each entry is a path, whose folder becomes the preset group, and a value pair split at
        // "|" into name and description. "%2520" is a blank percent-encoded twice: decoding once
        // gives "%20", decoding again gives the blank.
        const std::pair<const char*, const char*> files[] = {
            {"Apple/ProRes 422 HQ.setting", "ProRes%2520422%2520HQ|Editing master"},
            {"Apple/H.264.setting", "H.264%2520for%2520the%2520web|Small files for review"},
            {"Proxies/Proxy.setting", "Dailies%2520proxy|Half size ProRes Proxy"},
        };
        for (const auto& [path, values] : files) {
            const QStringList parts = QString::fromLatin1(values).split(QLatin1Char('|'));
            const QString file = QDir(root).absoluteFilePath(QString::fromLatin1(path));
            // QFile does not create folders, so the group's folder has to exist before the file is
            // opened.
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            // Both values are filled in by one arg() call, which does not search the inserted text
            // for markers, so the percent signs in the names stay as they are.
            if (out.open(QIODevice::WriteOnly))
                out.write(QStringLiteral("<xmeml><setting name=\"%1\"><description>%2</description>"
                                         "<file-extension>mov</file-extension></setting></xmeml>")
                              .arg(parts[0], parts[1])
                              .toUtf8());
        }
        // This group holds no file and therefore needs its folder made explicitly.
        QDir().mkpath(QDir(root).absoluteFilePath(QStringLiteral("Empty")));
        return root;
    }();
    return folder;
}

std::shared_ptr<KXMainExportViewController> kxGalleryTab(const std::shared_ptr<KXSelectionController>& selection,
                                                         bool configured)
{
    // The settings are written before the tab is created, so that the tab and its controller start
    // with them. setString() takes the value first and the key second.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // "/usr/bin/true" is a program that exists and exits at once with success, so it can stand as
    // the configured executable without doing any work.
    defaults.setString(configured ? QStringLiteral("/usr/bin/true") : QString(),
                       KXExportCompressorController::CompressorExecutablePathKey);
    defaults.setString(configured ? kxGalleryPresetsFolder()
                                  : KPFolders::makeTemporaryFolder(QStringLiteral("gallery-no-presets")),
                       KXExportCompressorController::PresetsFolderPathKey);
    auto tab = std::make_shared<KXMainExportViewController>();
    // The selection is set before initialize(), so it is already there when the tab sets itself
    // up.
    tab->setSelectionController(selection);
    tab->initialize();
    if (selection && selection->videoVersions()) {
        const QList<KXVideoVersionRef> versions = *selection->videoVersions();
        // Writes the tick of every version, not just the first two, because the versions belong to
        // a bin shared between pages and may carry ticks from before. Of three versions, 0 and 1
        // are ticked and 2 is cleared.
        for (qsizetype i = 0; i < versions.size(); ++i)
            versions[i]->setSelected(i < 2);
    }
    return tab;
}

// The kind is the index of the export tab: the pages use 0 for Compressor and 1 for Rhozet.
QWidget* kxCompressorTabPage(const std::shared_ptr<KXSelectionController>& selection, bool configured, int kind)
{
    auto tab = kxGalleryTab(selection, configured);
    tab->setExportTabIndex(kind);
    KXExportCompressorController* compressor = tab->compressorController();
    if (configured && kind == 0) {
        // Carries out a drop without a mouse: the preset is first made the dragged element, then
        // performedDrop() is called as the drop target would do. The order matters, since the drop
        // itself passes no preset.
        for (const auto& group : compressor->presetRoot()->children())
            for (const auto& preset : group->children())
                if (preset->name() == QLatin1String("ProRes 422 HQ"))
                    compressor->beginDraggingElement(preset);
        compressor->performedDrop();
    }
    return kxGalleryControllerPage(tab, tab->view());
}

QWidget* kxCompressorSubmitPage(const std::shared_ptr<KXSelectionController>& selection)
{
    auto tab = kxGalleryTab(selection, true);
    KXExportCompressorController* compressor = tab->compressorController();
    // Batch name and clusters are set before the panel is fetched, so that it can show them.
    compressor->setBatchName(QStringLiteral("Day 1"));
    compressor->setClusters({{{QStringLiteral("clusterName"), QStringLiteral("This Computer")},
                              {QStringLiteral("clusterAddress"), QStringLiteral("127.0.0.1:50000")}},
                             {{QStringLiteral("clusterName"), QStringLiteral("Render Farm")},
                              {QStringLiteral("clusterAddress"), QStringLiteral("127.0.0.2:60000")}}});
    QDialog* panel = compressor->submitPanel();
    // Detached from its former parent, the dialog is no longer deleted along with it and can be
    // placed in the page.
    panel->setParent(nullptr);
    return kxGalleryControllerPage(tab, panel);
}

} // namespace

// Each page's function keeps its own copy of the selection function and calls it when the page is
// made, so registering needs no sample library.
void kxRegisterCompressorGalleryPages(KPGallery& gallery, std::function<std::shared_ptr<KXSelectionController>()> selection)
{
    gallery.addPage({QStringLiteral("exchange.tab.compressor"), QSize(1100, 560),
                     QStringLiteral("the Export tab: two of three versions ticked, the preset tree, \"ProRes 422 HQ\" "
                                    "dropped on the target"),
                     [selection] { return kxCompressorTabPage(selection(), true, 0); }});
    gallery.addPage({QStringLiteral("exchange.tab.compressor-empty"), QSize(1100, 560),
                     QStringLiteral("the Export tab without a Compressor program: Submit disabled and the note"),
                     [selection] { return kxCompressorTabPage(selection(), false, 0); }});
    gallery.addPage({QStringLiteral("exchange.compressor.submit"), QSize(520, 240),
                     QStringLiteral("the submit panel: batch \"Day 1\", two clusters, high priority"),
                     [selection] { return kxCompressorSubmitPage(selection()); }});
    gallery.addPage({QStringLiteral("exchange.tab.rhozet"), QSize(1100, 560),
                     QStringLiteral("the Export tab with Rhozet chosen: the settings area empty"),
                     [selection] { return kxCompressorTabPage(selection(), true, 1); }});
}
