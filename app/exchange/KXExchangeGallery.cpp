/*
 * Registers gallery pages that show the export wizards, the EDL panel and an alert, filled with
 * sample data. Most page functions fetch a sample library, write the user defaults their page
 * depends on, build the real wizard or controller over a selection of that library and hand its
 * view over. The libraries are function statics, filled once and shared by later pages, while
 * wizards and controllers are made anew for a page. The defaults are shared too, so pages that
 * differ in a mode or a folder set it before they build their wizard.
 */
#include "app/exchange/KXExchangeGallery.h"

#include "app/exchange/KXALEExportWizard.h"
#include "app/exchange/KXAlexaLookExportWizard.h"
#include "app/exchange/KXGradeSelectionWizardStep.h"
#include "app/exchange/KXIRCPExportOptionsWizardStep.h"
#include "app/exchange/KXIRCPExportWizard.h"
#include "app/exchange/formats/KXLookLUTCreating.h"
#include "app/browser/KXGradeBinPlaceholder.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "app/exchange/KXCompressorGallery.h"
#include "app/exchange/KXFCP7XMLExportWizard.h"
#include "app/exchange/KXImportEDLController.h"
#include "app/browser/KXGalleryLibrary.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "app/exchange/KXFCPXXMLExportWizard.h"
#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardsGallery.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "app/exchange/KXREDCineXExportWizard.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

// The bin Day 1 of count clips; the last one's only file is on the offline shuttle.
struct KXExchangeGalleryBin : KXGallerySampleBin
{
    // Gives each clip a timecode range, a file resource and a version. Entry 4 of the name table
    // is kept for the last clip: a count of 3 gives A001C001, A001C002 and DSLR_0001, a count of 5
    // uses the whole table. A count above 5 would repeat that entry or read past the table.
    explicit KXExchangeGalleryBin(int count)
        : KXGallerySampleBin(QStringLiteral("gallery-exchange-%1").arg(count), "CARD A", "SHUTTLE C")
    {
        // Without a context nothing can be inserted and the bin stays empty; the wizard pages test
        // the selection before they use it.
        if (!context)
            return;
        const char* names[] = {"A001C001", "A001C002", "A001C003", "A001C004", "DSLR_0001"};
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromLatin1(names[i == count - 1 ? 4 : i]);
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(insert("VideoClip"));
            clip->setName(name);
            clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
            clip->setFps(24.0);
            clip->setDuration(48);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(insert("TimecodeRange"));
            // At 24 frames a second 86400 frames are one hour, so the first clip starts at
            // 01:00:00:00. The clips follow one another without a gap: clip 1 covers 86448 to
            // 86495. The end is inclusive, hence 47 and not 48, which agrees with the duration of
            // 48 frames.
            range->setStartFrame(86400 + 48 * i);
            range->setEndFrameInclusive(86400 + 48 * i + 47);
            range->setFps(24.0);
            clip->setTimecodeRange(range);
            // The last clip refers to the second volume and gets no file below; the others refer
            // to the first volume and do.
            const bool offline = i == count - 1;
            const KXVolumeRef volume = volumes[offline ? 1 : 0];
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(insert("VideoResource"));
            resource->setResourceType(1);
            resource->setVolume(volume);
            // The path starts with a slash, so it can be appended to the volume's mount path as it
            // is.
            resource->setRelativePath(QStringLiteral("/Day 1/%1.mov").arg(name));
            resource->setFileSize(1500000 + 250000 * i);
            resource->setOwner(clip);
            if (!offline) {
                // The folder has to exist first, as QFile does not create one. Opening for writing
                // is enough to create the file, which stays empty and is closed when the temporary
                // object goes; the file size set above exists only in the record.
                QDir().mkpath(volume->mountPath() + QStringLiteral("/Day 1"));
                QFile(volume->mountPath() + resource->relativePath()).open(QIODevice::WriteOnly);
            }
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(insert("VideoVersion"));
            // The version ties the clip to the bin: it refers to the clip on one side and to the
            // bin's info on the other.
            version->setCaption(name);
            version->setVideoClip(clip);
            version->setMediaBin(info);
            versions.append(version);
        }
        finish();
    }
};

// Both bins are built on the first call, whichever count is asked for, and a count other than 5
// returns the bin of three. Pages with the same count share one bin, so changes to its objects,
// such as ticked versions, are seen by the pages made later.
KXExchangeGalleryBin& kxExchangeGalleryBin(int count)
{
    static KXExchangeGalleryBin three(3);
    static KXExchangeGalleryBin five(5);
    return count == 5 ? five : three;
}

// Works for a wizard class that can be made from a selection and offers prepareWizard() and
// wizardPanelController(). The wizard is prepared but not started, so no panel of its own is
// shown.
template <typename Wizard> QWidget* kxExchangeWizardPage(bool optionsStep, int count = 3)
{
    KXExchangeGalleryBin& bin = kxExchangeGalleryBin(count);
    auto wizard = bin.selection ? std::make_shared<Wizard>(bin.selection) : nullptr;
    // A bin without a selection and a wizard that cannot be prepared both end in a label, so the
    // page still has something to show.
    if (!wizard || !wizard->prepareWizard())
        return new QLabel(QStringLiteral("The export wizard could not be made"));
    // A prepared panel stands at its first step, so one nextStep() leads to the options.
    if (optionsStep)
        wizard->wizardPanelController()->nextStep();
    // The wizard goes along with its panel, because the local pointer ends with this function and
    // the panel still needs its delegate.
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

QWidget* kxFCP7OptionsPage(qint64 mode)
{
    // Mode 1 is the save mode and 0 the open mode. The value is stored before the wizard is made,
    // so that the options step starts with it.
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("fcpXMLFCPImportMode"));
    return kxExchangeWizardPage<KXFCP7XMLExportWizard>(true);
}

// Three clips of one bin and an EDL whose events match one clip, two clips and none.
QWidget* kxEDLPanelPage()
{
    // The library and the bin below are kept between calls, so the clips are inserted once, even
    // if the page is made again.
    static KXGalleryLibrary library(QStringLiteral("gallery-edl-panel"));
    if (!library.context)
        return nullptr;
    KDManagedObjectContext* c = library.context.get();
    static KXFolderRef bin;
    if (!bin) {
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Day 1"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Card A"));
        // At 25 frames a second 90000 is 01:00:00:00 and 180000 is 02:00:00:00. The first event of
        // the EDL below starts at 01:00:02:00, frame 90050, and lies in the first clip's range of
        // 90000 to 90499. The second starts at frame 180050, which lies in the ranges of both
        // other clips. The third starts at 05:00:00:00, frame 450000, outside them all.
        const std::pair<const char*, qint64> clips[] = {{"A001C001", 90000}, {"A001C002", 180000}, {"A001C003", 180000}};
        for (const auto& [name, start] : clips) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(QString::fromLatin1(name));
            clip->setDuration(500);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            range->setStartFrame(start);
            range->setEndFrameInclusive(start + 499);
            // The clips share the reel name that the EDL's events carry, so the reel does not tell
            // them apart.
            range->setReelName(QStringLiteral("A001"));
            clip->setTimecodeRange(range);
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
        }
        c->save();
    }
    const QString path = QDir(library.folder).filePath(QStringLiteral("day1.edl"));
    QFile file(path);
    // The file is written anew on each call; truncating removes what an earlier call left.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("TITLE: Day 1 cut\n*FCM: DIGITAL TV 25.00\n"
                   "001  A001 V C 01:00:02:00 01:00:04:00 00:00:00:00 00:00:02:00\n* FROM CLIP NAME: A001C001.mov\n"
                   "002  A001 V C 02:00:02:00 02:00:04:00 00:00:02:00 00:00:04:00\n* FROM CLIP NAME: A001C002.mov\n"
                   "003  A001 V C 05:00:00:00 05:00:01:00 00:00:04:00 00:00:05:00\n* FROM CLIP NAME: A001C009.mov\n");
    // Closing writes out the buffered text, which has to be on disk before the controller opens
    // the path.
    file.close();
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->setCurrentFolder(bin);
    // The model manager is a shared setting, put in place only while the controller works and
    // reset to null below. The reset must come after waitForPasses(), so that the passes do not
    // lose the manager while they run.
    KXJobsModelAccess::setModelManager(library.manager.get());
    auto controller = KXNIBController::create<KXImportEDLController>(selection);
    QWidget* panel = nullptr;
    // The conditions run from left to right: the EDL is opened first, and the passes are waited
    // for only if that succeeded. If one fails, the panel stays null and so does the page.
    if (controller && controller->openEDLPanelForPath(path) && controller->waitForPasses())
        panel = controller->panel();
    KXJobsModelAccess::setModelManager(nullptr);
    return panel ? kxGalleryControllerPage(controller, panel) : nullptr;
}

QWidget* kxFCPXOptionsPage(qint64 mode)
{
    // As for FCP 7, 1 saves and 0 opens, but under a key of its own. The page uses the bin of five
    // clips.
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("fcpxXMLFCPImportMode"));
    return kxExchangeWizardPage<KXFCPXXMLExportWizard>(true, 5);
}

// A creator that can make LUTs: the gallery shows the option as an operator with a LUT service
// sees it. It is never run.
class KXGalleryLookLUTCreator : public KXLookLUTCreating
{
public:
    // Being available without a reason to the contrary is what turns the option on. Writing
    // returns false, so a call would not pass for LUTs that were made.
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return QString(); }
    bool writeLUTsForLooks(const QStringList&, const QString&, const QStringList&) override { return false; }
    QString status() const override { return QString(); }
};

// The IRCP options with the LUT folder set, or emptied (the option then off with its note).
QWidget* kxIRCPOptionsPage(bool folder)
{
    // The factory is installed once, on the first of these pages, and before a wizard is prepared,
    // so that the options step can find it.
    static const bool creatorInstalled = [] {
        KXIRCPExportOptionsWizardStep::setLookLUTCreatorFactory([] { return std::make_shared<KXGalleryLookLUTCreator>(); });
        return true;
    }();
    (void)creatorInstalled;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Both cases write the key, because the value of the other page would otherwise still be in
    // the defaults.
    if (folder)
        defaults.setString(QStringLiteral("/Volumes/Grading/SpeedGrade/LUTs"),
                           KXIRCPExportOptionsWizardStep::lutFolderPathKey);
    else
        defaults.setString(QString(), KXIRCPExportOptionsWizardStep::lutFolderPathKey);
    KXExchangeGalleryBin& bin = kxExchangeGalleryBin(3);
    auto wizard = bin.selection ? std::make_shared<KXIRCPExportWizard>(bin.selection) : nullptr;
    if (!wizard || !wizard->prepareWizard())
        return new QLabel(QStringLiteral("The export wizard could not be made"));
    wizard->wizardPanelController()->nextStep();
    // The creator answers on a worker; the page shows its answer.
    const QDeadlineTimer deadline(3000);
    // Events are processed during the wait, so that an answer posted to this thread can arrive;
    // merely sleeping would hold it up. After three seconds without an answer the page is shown in
    // the state it has reached.
    while (!wizard->exportOptionsWizardStepController()->availabilityKnown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

// A project with the grade bins "Day" (two looks) and "Night" (one), the first look ticked.
QWidget* kxAlexaLooksPage(bool optionsStep)
{
    static KXGalleryLibrary library(QStringLiteral("gallery-alexa-looks"));
    if (!library.context)
        return nullptr;
    KDManagedObjectContext* c = library.context.get();
    static KXFolderRef project;
    // The project also serves as the mark that the library is filled: the second page finds it set
    // and inserts nothing more.
    if (!project) {
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const std::pair<const char*, QStringList> bins[] = {{"Night", {"Moonlight"}}, {"Day", {"Warm Sun", "Overcast"}}};
        for (const auto& [name, grades] : bins) {
            const KXFolderRef bin = XMManagedObjectContext::insertNewGradeBinWithParent(c, project, QString::fromLatin1(name));
            for (const QString& gradeName : grades) {
                const KXGradeRef grade =
                    XMManagedObjectContext::insertNewGradeWithName(c, gradeName, QStringLiteral("AlexaLookGrade"));
                bin->gradeBinInfo()->addGradesObject(grade);
                // The look is registered with the shared synchronizer under the grade's uid, not
                // stored in the grade here. The export asks the same class for the proxy of a
                // grade and reports a grade without a suitable one as holding no look.
                KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(std::make_shared<KIDAlexaLookGradeProxy>(),
                                                                          grade->uid());
            }
        }
        c->save();
    }
    auto selection = std::make_shared<KXSelectionController>(library.context);
    // The grade step takes its project from the selection when the wizard is prepared, so the
    // project must be set by then.
    selection->setCurrentProject(project);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Destination and output are stored before the wizard is made, so that the options page starts
    // with them and not with the values of the user.
    defaults.setString(QStringLiteral("/Volumes/Camera/ARRI/LOOKS"), QStringLiteral("exportAlexaLookPath"));
    defaults.setBool(true, QStringLiteral("exportAlexaLookFiles"));
    auto wizard = std::make_shared<KXAlexaLookExportWizard>(selection);
    if (!wizard->prepareWizard())
        return new QLabel(QStringLiteral("The export wizard could not be made"));
    // The rows exist once prepareWizard() has made the grade step. The first row follows the order
    // that binRows() gives, which need not be the order of insertion above, and both levels are
    // checked for being empty before first() is called.
    const auto bins = wizard->gradeSelectionWizardStep()->binRows();
    if (!bins.isEmpty() && !bins.first()->children().isEmpty())
        bins.first()->children().first()->setEnabled(1);
    // The look is ticked before moving on, so the options step is reached with a selection, as it
    // would be by a user.
    if (optionsStep)
        wizard->wizardPanelController()->nextStep();
    // The wizard keeps the selection.
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

} // namespace

// Each entry has a name, a size, a description of what to see and a function that makes the page.
// The sample libraries are built inside those functions, so a library comes into being when the
// first page that needs it is made.
void kxRegisterExchangeGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("exchange.ircp.options"), QSize(720, 520),
                     QStringLiteral("the IRCP export options with the LUT folder set: \"Create and install look LUTs\" on"),
                     [] { return kxIRCPOptionsPage(true); }});
    gallery.addPage({QStringLiteral("exchange.ircp.options-nofolder"), QSize(720, 520),
                     QStringLiteral("the IRCP export options with the LUT folder emptied: the option off, with its note"),
                     [] { return kxIRCPOptionsPage(false); }});
    gallery.addPage({QStringLiteral("exchange.alexaLooks.grades"), QSize(720, 520),
                     QStringLiteral("the ALEXA look export's grades: bins Day and Night as group rows, check boxes"),
                     [] { return kxAlexaLooksPage(false); }});
    gallery.addPage({QStringLiteral("exchange.alexaLooks.options"), QSize(720, 520),
                     QStringLiteral("the ALEXA look export's destination and outputs"), [] { return kxAlexaLooksPage(true); }});
    gallery.addPage({QStringLiteral("exchange.edl.panel"), QSize(900, 520),
                     QStringLiteral("the library-wide EDL panel: rows with \"→\", \"⇉\" and \"?\", the orange result line"),
                     kxEDLPanelPage});
    // This page and the next run the same wizard over the same bin and differ only in the step
    // they stop at.
    gallery.addPage({QStringLiteral("exchange.resourceSelection.ale"), QSize(720, 520),
                     QStringLiteral("the ALE export's first step: three clips of the bin Day 1, one file offline"),
                     [] { return kxExchangeWizardPage<KXALEExportWizard>(false); }});
    gallery.addPage({QStringLiteral("exchange.ale.options"), QSize(720, 520),
                     QStringLiteral("the ALE export options: four choices and five column groups, \"Save ALE…\""),
                     [] { return kxExchangeWizardPage<KXALEExportWizard>(true); }});
    gallery.addPage({QStringLiteral("exchange.fcp7.options"), QSize(720, 520),
                     QStringLiteral("the FCP 7 XML export options in save mode: \"Save FCP XML…\""),
                     [] { return kxFCP7OptionsPage(1); }});
    gallery.addPage({QStringLiteral("exchange.fcp7.options-open"), QSize(720, 520),
                     QStringLiteral("the FCP 7 XML export options in open mode: \"Open in FCP\""),
                     [] { return kxFCP7OptionsPage(0); }});
    gallery.addPage({QStringLiteral("exchange.redcinex.options"), QSize(720, 520),
                     QStringLiteral("the REDCINE-X export's options step: \"Create timeline\", \"Save Lua…\""),
                     [] { return kxExchangeWizardPage<KXREDCineXExportWizard>(true); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.resourceSelection"), QSize(720, 520),
                     QStringLiteral("the FCP X XML export's first step: five clips of the bin Day 1, one file offline"),
                     [] { return kxExchangeWizardPage<KXFCPXXMLExportWizard>(false, 5); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.options"), QSize(780, 560),
                     QStringLiteral("the FCP X XML export options in save mode: \"Save FCP XML…\""),
                     [] { return kxFCPXOptionsPage(1); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.options-open"), QSize(780, 560),
                     QStringLiteral("the FCP X XML export options in open mode: \"Open in FCP\""),
                     [] { return kxFCPXOptionsPage(0); }});
    // The alert needs no library or wizard object: its texts come from the exporter's static
    // functions, here for a count of two failures.
    gallery.addPage({QStringLiteral("exchange.fcpx.clipGradesFailed"), QSize(480, 200),
                     QStringLiteral("the alert after two clip-grade templates could not be written"), [] {
                         return KPGallery::alertPage(KXFCPXXMLExportWizard::writerAlert(
                             KXFCPXXMLExporter::clipGradesFailedTitle(), KXFCPXXMLExporter::clipGradesFailedText(2)));
                     }});
    // The selection is passed as a function, so the bin of three is fetched when a Compressor page
    // is made. It is the bin the other wizard pages use, and the Compressor pages set its ticks.
    kxRegisterCompressorGalleryPages(gallery, [] { return kxExchangeGalleryBin(3).selection; });
}
