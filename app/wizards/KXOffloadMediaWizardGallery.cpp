/*
 * Supplies the offload wizard's pages for the gallery: three drive the real wizard to a chosen
 * state, and two show only its alert and its progress sheet. The wizard pages share one lazily
 * built library holding a project, two volumes and a small card on disk. For each of them the
 * wizard is prepared with a gallery scanner, and the card's contents are reported to step 0 by
 * hand in place of a scan. The order matters: report, choose the device, let the step's output
 * through the event loop, then move on to the destinations and wait for the preview.
 */
#include "app/wizards/KXOffloadMediaWizardGallery.h"

#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/ingest/KXMediaFileSelectionGallery.h"
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXOffloadMediaWizard.h"
#include "app/wizards/KXVolumePlaceholder.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardsGallery.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDInputDevice.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBPlaceholder.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

// Same text as KXOffloadMediaWizard::genericPluginIdentifier. The movies, the placeholders and the
// device picked in the menu must all carry this one identifier.
const QString kKXOffloadGalleryDevice = QStringLiteral("com.korvane.importPlugin.generic");

// A movie of a stated size and length whose header names its reel, so that nothing reads it.
class KXOffloadGalleryMovie : public XBMovieClip
{
public:
    // Size and length come from the fields below, not from the 512-byte file on disk. At 24 frames
    // per second, 1728 frames make 72 seconds, the "0:01:12" reported with the first clip.
    quint64 clipSize() const override { return size; }
    qint32 duration() const override { return frames; }
    QVariant fps() const override { return 24.0f; }
    quint64 size = 0;
    qint32 frames = 0;

protected:
    // The reel name is the file name without its last suffix, so "A001C001.mov" gives "A001C001".
    void createHeaderInfo() override
    {
        setHeaderInfo(
            XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QFileInfo(path()).completeBaseName()}}));
    }
};

// A library for the pages, alive as long as the gallery: the project "Feature" selected, its
// offload destinations on "SHUTTLE A" and "SHUTTLE B", a scratch context for the preview, and the
// card A001R1 (small files under a temporary folder) with three clips, two sidecars and notes.
struct KXOffloadGalleryLibrary
{
    // Builds the folder, store and contexts first, then the model objects, then the selection and
    // the card's files. If a context can't be had it stops early and leaves `selection` null,
    // which the page builder checks.
    KXOffloadGalleryLibrary()
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-offload"));
        card = QDir(folder).filePath(QStringLiteral("A001R1"));
        // QFile::open creates no directories, so CLIPS has to exist before the card's files are
        // written below.
        QDir().mkpath(card + QStringLiteral("/CLIPS"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        // Takes the last of the installed models, or an empty path when none is installed.
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        scratch = manager->registerNewUnsaveableManagedObjectContextWithName(
            QStringLiteral("managedObjectContextForDummyCopyItems"));
        if (!context || !scratch)
            return;
        KDManagedObjectContext* main = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Feature"));
        for (const char* label : {"SHUTTLE A", "SHUTTLE B"}) {
            auto volume =
                std::dynamic_pointer_cast<KXVolume>(main->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QString::fromLatin1(label));
            // Derived from the label, so the two volumes get different identifiers, and different
            // mount paths on the next line.
            volume->setDiskUuid(QStringLiteral("gallery-offload-") + QString::fromLatin1(label));
            volume->setMountPath(QStringLiteral("/media/dit/") + QString::fromLatin1(label));
            volume->setIsOffline(false);
            auto path = std::dynamic_pointer_cast<KXDestinationPath>(
                main->insertNewObjectForEntityForName(QStringLiteral("DestinationPath")));
            path->setVolumeInfo(volume);
            // The attributed and the wildcard path below are both made from this one string, so
            // the two forms describe the same destination.
            const QString relative = QStringLiteral("/Feature/Day 1");
            path->setAttributedRelativePath(
                QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(relative)));
            path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(relative));
            path->setEnabled(true);
            project->projectInfo()->addOffloadDestinationPathsObject(path);
        }
        main->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        // These names must agree with the paths that kxOffloadGalleryReport builds. Each file
        // holds 512 bytes, which is also the size text given for the notes; the clips' sizes are
        // stated separately there.
        for (const char* name : {"CLIPS/A001C001.mov", "CLIPS/A001C002.mov", "CLIPS/A001C003.mov", "CLIPS/A001C001.xml",
                                 "CLIPS/A001C002.xml", "notes.txt"}) {
            QFile file(QDir(card).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(512, 'g'));
        }
    }
    ~KXOffloadGalleryLibrary()
    {
        selection.reset();
        QDir(folder).removeRecursively();
    }

    QString folder;
    QString card;
    // Declared ahead of the contexts and the project: members are destroyed in reverse order, so
    // this struct lets go of those before the manager.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KDManagedObjectContextRef scratch;
    KXFolderRef project;
    std::shared_ptr<KXSelectionController> selection;
};

KXOffloadGalleryLibrary& kxOffloadGalleryLibrary()
{
    // Built on the first call and kept until the program ends, so registering the pages creates no
    // library, and the wizard pages opened later all work on the same project and volumes.
    static KXOffloadGalleryLibrary library;
    return library;
}

// Keeps the scanner as long as the page.
class KXOffloadGalleryKeeper : public QObject
{
public:
    // Being a child of the page, the keeper is deleted with it and drops its reference to the
    // scanner then.
    KXOffloadGalleryKeeper(QWidget* page, std::shared_ptr<KXGalleryFileScanner> scanner)
        : QObject(page), mScanner(std::move(scanner))
    {
    }

private:
    std::shared_ptr<KXGalleryFileScanner> mScanner;
};

// The card reported to step 0 as a scan finds it: three clips of 1:12, 0:51 and 0:20 (the
// first two with their XML), the notes.
void kxOffloadGalleryReport(KXOffloadMediaFileSelectionWizardStep& step, KXGalleryFileScanner& scanner, const QString& card)
{
    // The texts are written by hand and must follow the numbers: 1288490189 bytes divided by 1024
    // three times is 1.2 GB, and 1224 frames at 24 per second are 51 seconds.
    const struct
    {
        const char* name;
        quint64 size;
        qint32 frames;
        const char* sizeText;
        const char* durationText;
        bool sidecar;
    } clips[] = {{"A001C001", 1288490189, 1728, "1.2 GB", "0:01:12", true},
                 {"A001C002", 886367027, 1224, "845.3 MB", "0:00:51", true},
                 {"A001C003", 347340308, 480, "331.2 MB", "0:00:20", false}};
    for (const auto& entry : clips) {
        const QString name = QString::fromLatin1(entry.name);
        const QString path = card + QStringLiteral("/CLIPS/") + name + QStringLiteral(".mov");
        auto movie = XBFile::fileWithPath<KXOffloadGalleryMovie>(path);
        movie->size = entry.size;
        movie->frames = entry.frames;
        movie->setImportPluginIdentifier(kKXOffloadGalleryDevice);
        auto clip = std::make_shared<XBClipPlaceholder>();
        clip->setRepresentedObject(kpObjectValue(movie));
        clip->setPath(path);
        clip->setRelativePath(QStringLiteral("CLIPS/") + name + QStringLiteral(".mov"));
        clip->setInputDeviceIdentifier(kKXOffloadGalleryDevice);
        clip->setHumanReadableFileSize(QString::fromLatin1(entry.sizeText));
        clip->setHumanReadableDuration(QString::fromLatin1(entry.durationText));
        clip->setCodecName(QStringLiteral("Apple ProRes 422 HQ"));
        // The XML becomes a child of its clip and isn't reported by itself. It is attached before
        // the clip goes to the step, which therefore receives the clip complete.
        if (entry.sidecar) {
            auto xml = std::make_shared<XBFilePlaceholder>();
            const QString xmlPath = card + QStringLiteral("/CLIPS/") + name + QStringLiteral(".xml");
            xml->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBSidecarFile>(xmlPath)));
            xml->setPath(xmlPath);
            xml->setRelativePath(QStringLiteral("CLIPS/") + name + QStringLiteral(".xml"));
            xml->setInputDeviceIdentifier(kKXOffloadGalleryDevice);
            clip->addObjectToChildren(xml);
        }
        step.fileScannerDidFindClipPlaceholder(&scanner, clip);
    }
    auto notes = std::make_shared<XBFilePlaceholder>();
    const QString notesPath = card + QStringLiteral("/notes.txt");
    notes->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(notesPath)));
    notes->setPath(notesPath);
    notes->setRelativePath(QStringLiteral("notes.txt"));
    notes->setInputDeviceIdentifier(kKXOffloadGalleryDevice);
    notes->setHumanReadableFileSize(QStringLiteral("512 bytes"));
    step.fileScannerDidFindResidualPlaceholder(&scanner, notes);
    // Cleared before the finish call, so that a step asking the scanner from there finds it
    // stopped.
    scanner.running = false;
    step.fileScannerDidFinish(&scanner);
    step.refreshProgressBox();
    // Comes after the reports because expanding affects the rows present at that moment; it opens
    // the clips to show their sidecars.
    step.outlineView()->expandAll();
}

// The wizard on the card after the scan, on step 0 or (with its rows ticked) on step 2 once the
// preview has arrived; skipped when asked.
QWidget* kxOffloadGalleryWizardPage(bool destinations, bool skipped)
{
    KXOffloadGalleryLibrary& library = kxOffloadGalleryLibrary();
    // Set before the wizard exists, so that the page doesn't depend on the value already stored in
    // the defaults.
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("offloadClipsOnly"));
    auto scanner = std::make_shared<KXGalleryFileScanner>();
    // The factory is a static setting, so it is in place only while the wizard builds its steps.
    // It is cleared before the result is checked, so a failed preparation doesn't leave this
    // scanner to later wizards.
    KXMediaFileSelectionWizardStep::setFileScannerFactory([scanner] { return scanner; });
    // A null selection is caught here because create would take it as a request for the shared
    // controller. create can itself return null, for instance while the main operation queue holds
    // an operation.
    const std::shared_ptr<KXOffloadMediaWizard> wizard =
        library.selection ? KXOffloadMediaWizard::create(library.selection) : nullptr;
    const bool prepared = wizard && wizard->prepareWizard();
    KXMediaFileSelectionWizardStep::setFileScannerFactory({});
    if (!prepared)
        return new QLabel(QStringLiteral("The offload wizard could not be prepared"));
    // The scratch context and the directory go in before the steps that use them: step 0 scans its
    // directory on becoming active, and the destination step's preview needs the context.
    wizard->setDummyCopyItemsContext(library.scratch);
    wizard->setScanDirectory(library.card);
    KXWizardPanelController& panel = *wizard->wizardPanelController();
    KXOffloadMediaFileSelectionWizardStep& review = *wizard->mediaFileWizardStepController();
    review.becomeActive();
    kxOffloadGalleryReport(review, *scanner, library.card);
    // No camera layout is recognised: the operator chooses "Generic", which refilters.
    KXInputDevicePopUpButtonController& devices = *review.inputDevicePopUpButtonController();
    const QList<std::shared_ptr<KIDInputDevice>> menu = devices.menuDevices();
    // An index in the device list is used directly as an index in the pop-up, so both must keep
    // the same order. Null entries are passed over. QComboBox emits activated only for a user's
    // choice, not for setCurrentIndex, hence the explicit emit.
    for (int i = 0; i < menu.size(); ++i)
        if (menu[i] && menu[i]->identifier() == kKXOffloadGalleryDevice && devices.inputDevicePopUpButton()) {
            devices.inputDevicePopUpButton()->setCurrentIndex(i);
            emit devices.inputDevicePopUpButton()->activated(i);
        }
    // The step's output follows once per turn.
    QCoreApplication::processEvents();
    if (destinations) {
        // Leads from step 0 straight to step 2, since step 1 is never shown.
        panel.nextStep();
        KXDestinationPathSelectionWizardStep& copy = *wizard->clipsCopyWizardStepController();
        for (const auto& row : copy.volumePlaceholders())
            row->setEnabled(1);
        // Toggled only when open, so the options end up closed whatever state the step starts in.
        if (copy.showCopyOptions())
            copy.toggleAdvancedOptions();
        // The preview works off the main thread but delivers its items on it, so events must be
        // processed while waiting. After ten seconds the page is shown as it stands.
        const QDeadlineTimer deadline(10000);
        while (!copy.canEditDestinationPath() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (skipped)
            panel.setSkipStep(true);
    }
    // Refreshed last, because the file summary and the skip state set above show in the titles.
    panel.updateTitles();
    QWidget* page = kxWizardPage(wizard->wizardPanelController(), wizard);
    new KXOffloadGalleryKeeper(page, scanner);
    return page;
}

} // namespace

// Each page is registered as a function, so its widgets are made only when that function is
// called. The first flag of the wizard pages selects the destination step; the second, skipping,
// has an effect only together with it.
void kxRegisterOffloadMediaWizardGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("offload.review"), QSize(760, 520),
                     QStringLiteral("the offload wizard's review step: three clips, two sidecars and a document, the "
                                    "summary as subtitle"),
                     [] { return kxOffloadGalleryWizardPage(false, false); }});
    gallery.addPage({QStringLiteral("offload.destinations"), QSize(760, 520),
                     QStringLiteral("the offload wizard's destination step: two volume rows ticked, the options closed"),
                     [] { return kxOffloadGalleryWizardPage(true, false); }});
    gallery.addPage({QStringLiteral("offload.destinations.skipped"), QSize(760, 520),
                     QStringLiteral("the destination step skipped: \"Skipping Copy\""),
                     [] { return kxOffloadGalleryWizardPage(true, true); }});
    gallery.addPage({QStringLiteral("offload.codex-warning"), QSize(560, 320),
                     QStringLiteral("the Codex VFS alert with its suppression box"),
                     [] { return kxSuppressibleAlertPage(KXOffloadMediaWizard::codexWarningAlert()); }});
    // The fraction and the text are both fixed and have to agree: 2 of 3 clips is 2.0 / 3.0. No
    // chain runs for this page.
    gallery.addPage({QStringLiteral("offload.progress"), QSize(460, 96),
                     QStringLiteral("the offload chain's progress sheet at \"Adding 2 of 3 clips to library…\""),
                     [] { return kxWizardProgressPage(2.0 / 3.0, QStringLiteral("Adding 2 of 3 clips to library…")); }});
}
