/*
 * Builds widgets for a gallery of the offload file selection step in several states, plus its C300
 * codec alert. A step page first writes the user defaults it depends on, then creates a step wired
 * to a gallery scanner. Rows reach the step through direct calls to its scanner callbacks, in the
 * order clips, residual file, finish. A keeper object parented to the page holds the step and
 * scanner, so they outlive the builder function. The user defaults and the scanner factory are
 * shared by the whole process, which is why builders set them before creating a step.
 */
#include "app/ingest/KXMediaFileSelectionGallery.h"

#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "app/ingest/KXWizardStepLogPopoverViewController.h"
#include "platform/ui/KPPresenter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The absolute paths and the scan directory are built from this root. The relative paths further
// down are written out by hand, so a change to the folder layout has to be made in both places.
const QString kKXGalleryCard = QStringLiteral("/media/operator/A001R1");

// Keeps a page's step as long as its widget.
class KXFileSelectionGalleryKeeper : public QObject
{
public:
    // As a QObject child of the page the keeper is deleted with it, which drops these references;
    // a page builder can therefore return just the widget.
    explicit KXFileSelectionGalleryKeeper(QWidget* page) : QObject(page) {}
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> step;
    std::shared_ptr<KXGalleryFileScanner> scanner;
    // Holds one further object a page needs alive, such as the log popover's controller; it stays
    // null on the other pages.
    std::shared_ptr<KPObject> kept;
};

// Writes all four keys each time, because the values stay in the standard defaults and would
// otherwise carry over from the page built before. The duplicates flag is stored inverted: passing
// true writes hideDuplicates as false, so duplicate rows are to be shown.
void kxGalleryDefaults(bool partial, bool duplicates)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setBool(partial, QStringLiteral("allowPartialIngest"));
    defaults.setBool(false, QStringLiteral("allowDuplicatesIngest"));
    defaults.setBool(false, QStringLiteral("offloadClipsOnly"));
    defaults.setBool(!duplicates, QStringLiteral("hideDuplicates"));
}

// A page with an offload step over the card, its scan started for the C300 device (none:
// automatic detection).
KXFileSelectionGalleryKeeper* kxFileSelectionPage(QWidget* page, bool automatic)
{
    auto* keeper = new KXFileSelectionGalleryKeeper(page);
    keeper->scanner = std::make_shared<KXGalleryFileScanner>();
    // The factory is static, so it is installed just for the creation of this step and replaced by
    // an empty one right after. Left in place, it would hand this page's scanner to later steps,
    // and its raw keeper pointer would dangle once the page is deleted.
    KXMediaFileSelectionWizardStep::setFileScannerFactory([keeper] { return keeper->scanner; });
    // The same identifier is given to the rows in kxReportGalleryCard, so the step's device and
    // its rows agree; change both together.
    const KIDInputDeviceRef c300 = KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(
        QStringLiteral("com.korvane.importPlugin.canon.c300"));
    keeper->step = KXOffloadMediaFileSelectionWizardStep::create(automatic ? nullptr : c300);
    KXMediaFileSelectionWizardStep::setFileScannerFactory({});
    // Set before becomeActive(), so that the step already knows its directory when it is
    // activated.
    keeper->step->setScanDirectory(kKXGalleryCard);
    keeper->step->becomeActive();
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keeper->step->view(), 1);
    return keeper;
}

// Three clips with their XML (one implied), a document; the duplicate probabilities given.
void kxReportGalleryCard(KXFileSelectionGalleryKeeper& keeper, float duplicate)
{
    // Plays the scanner's part by calling the step's callbacks directly. The scanner pointer
    // passed along is the keeper's own, the one the factory supplied.
    KXOffloadMediaFileSelectionWizardStep& step = *keeper.step;
    KIDPlaceholderImportFileScanner* scanner = keeper.scanner.get();
    const QString device = QStringLiteral("com.korvane.importPlugin.canon.c300");
    const QString folder = kKXGalleryCard + QStringLiteral("/CONTENTS/CLIPS001/");
    const struct
    {
        const char* name;
        bool media;
        const char* size;
        const char* duration;
    } clips[] = {{"AA0001", true, "1.2 GB", "0:01:12"}, {"AA0002", true, "845.3 MB", "0:00:51"}, {"AA0003", false, "", ""}};
    for (const auto& entry : clips) {
        const QString name = QString::fromLatin1(entry.name);
        // For AA0001 this gives CONTENTS/CLIPS001/AA0001/AA0001.MXF below the card root, with
        // AA0001M01.XML beside it in the same folder.
        const QString path = folder + name + QLatin1Char('/') + name + QStringLiteral(".MXF");
        auto clip = std::make_shared<XBClipPlaceholder>();
        // AA0003 has media set to false, so it gets a path but no represented object, and its
        // size, duration and codec stay empty: this is the implied clip.
        if (entry.media)
            clip->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBClip>(path)));
        clip->setPath(path);
        clip->setRelativePath(QStringLiteral("CONTENTS/CLIPS001/") + name + QStringLiteral(".MXF"));
        clip->setInputDeviceIdentifier(device);
        clip->setHumanReadableFileSize(QString::fromLatin1(entry.size));
        clip->setHumanReadableDuration(QString::fromLatin1(entry.duration));
        clip->setCodecName(entry.media ? QStringLiteral("MPEG-2 422") : QString());
        // Just AA0001 takes the given probability. With 1.0 the clips get 1, 0 and 0, so the page
        // shows a duplicate next to ordinary clips.
        clip->setDuplicateProbability(entry.media && name == QLatin1String("AA0001") ? duplicate : 0);
        auto xml = std::make_shared<XBFilePlaceholder>();
        const QString xmlPath = folder + name + QLatin1Char('/') + name + QStringLiteral("M01.XML");
        xml->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBSidecarFile>(xmlPath)));
        xml->setPath(xmlPath);
        xml->setRelativePath(name + QStringLiteral("M01.XML"));
        xml->setInputDeviceIdentifier(device);
        // The XML is attached before the clip is reported, so the step receives a row that already
        // has its child.
        clip->addObjectToChildren(xml);
        step.fileScannerDidFindClipPlaceholder(scanner, clip);
    }
    auto notes = std::make_shared<XBFilePlaceholder>();
    notes->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(kKXGalleryCard + QStringLiteral("/notes.txt"))));
    notes->setPath(kKXGalleryCard + QStringLiteral("/notes.txt"));
    notes->setRelativePath(QStringLiteral("notes.txt"));
    notes->setInputDeviceIdentifier(device);
    notes->setHumanReadableFileSize(QStringLiteral("2 KB"));
    // Any probability above zero marks the document as a certain duplicate: 0.5 would give the
    // clip 0.5 but the notes 1.
    notes->setDuplicateProbability(duplicate > 0 ? 1.0f : 0);
    step.fileScannerDidFindResidualPlaceholder(scanner, notes);
    // Cleared before the finish callback, so that anything asking the scanner from there on, the
    // progress box refresh included, finds it stopped.
    keeper.scanner->running = false;
    step.fileScannerDidFinish(scanner);
    step.refreshProgressBox();
    // Comes last, once the rows exist, to make the XML children visible under their clips.
    step.outlineView()->expandAll();
}

QWidget* kxScanningPage()
{
    kxGalleryDefaults(false, false);
    auto* page = new QWidget;
    KXFileSelectionGalleryKeeper* keeper = kxFileSelectionPage(page, true);
    // Reports a folder but no rows and no finish, which leaves the page in the middle of a scan.
    keeper->step->fileScannerWillScanFolderAtPath(keeper->scanner.get(),
                                                  kKXGalleryCard + QStringLiteral("/CONTENTS/CLIPS001"));
    return page;
}

QWidget* kxScannedPage()
{
    kxGalleryDefaults(false, false);
    auto* page = new QWidget;
    kxReportGalleryCard(*kxFileSelectionPage(page, false), 0);
    return page;
}

QWidget* kxDuplicatesPage()
{
    kxGalleryDefaults(false, true);
    auto* page = new QWidget;
    kxReportGalleryCard(*kxFileSelectionPage(page, false), 1.0f);
    return page;
}

QWidget* kxPartialPage()
{
    kxGalleryDefaults(true, false);
    auto* page = new QWidget;
    KXFileSelectionGalleryKeeper* keeper = kxFileSelectionPage(page, false);
    kxReportGalleryCard(*keeper, 0);
    // Runs after the report, since the rows don't exist earlier. The suffix picks the clip alone:
    // its XML path ends in AA0002M01.XML and doesn't match.
    for (const XBPlaceholderRef& row : keeper->step->placeholders())
        if (row->valueForKey(QStringLiteral("path")).toString().endsWith(QStringLiteral("AA0002.MXF")))
            row->setEnabled(0);
    return page;
}

QWidget* kxLogPage()
{
    kxGalleryDefaults(false, false);
    auto* page = new QWidget;
    KXFileSelectionGalleryKeeper* keeper = kxFileSelectionPage(page, false);
    // The ignored entries are filled in before the scan is reported as finished, and the log text
    // is read after that.
    keeper->scanner->folders = {kKXGalleryCard + QStringLiteral("/.Spotlight-V100")};
    keeper->scanner->files = {kKXGalleryCard + QStringLiteral("/.DS_Store"),
                              kKXGalleryCard + QStringLiteral("/._notes.txt")};
    kxReportGalleryCard(*keeper, 0);
    // The popover's content as the log button shows it, drawn inside the page at the right of the
    // list (a popover is a window of its own).
    auto content = std::make_shared<KXWizardStepLogPopoverViewController>();
    // The page takes over the view but not its controller, so the keeper holds the controller
    // after this function returns.
    keeper->kept = content;
    content->setLogText(keeper->step->detailedLogText());
    if (QWidget* view = content->view()) {
        view->setParent(page);
        // A child widget normally lets its parent's background show through; this makes the
        // content paint its own, as a separate window would.
        view->setAutoFillBackground(true);
        // The page is registered 1100 wide, so 340 here leaves 760, less the layout spacing, for
        // the list: about the width of the other step pages.
        view->setFixedWidth(340);
        page->layout()->addWidget(view);
    }
    return page;
}

} // namespace

// Takes the alert by value because it takes the check box out of it. The box goes into a new row
// below the message box's existing ones, starting at column 1 to stay clear of the icon column.
// With 3 rows and 3 columns in use, it lands in row 3 and spans columns 1 and 2.
QWidget* kxSuppressibleAlertPage(KUSuppressibleAlert alert)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QMessageBox* box = KPWidgetPresenter::makeAlertBox(alert.alert, page);
    // A message box is a dialog and so a window of its own even with a parent; the plain widget
    // flag lets the layout embed it in the page.
    box->setWindowFlags(Qt::Widget);
    layout->addWidget(box);
    // The suppression box under the texts, as the presenter shows it; the box owns it from here on.
    if (QCheckBox* check = alert.checkBox.release())
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(check, grid->rowCount(), 1, 1, grid->columnCount() - 1);
    return page;
}

namespace {

QWidget* kxC300WarningPage()
{
    return kxSuppressibleAlertPage(KXMediaFileSelectionWizardStep::c300WarningAlert());
}

} // namespace

void kxRegisterMediaFileSelectionGalleryPages(KPGallery& gallery)
{
    // Registration passes the builder functions, not finished widgets. Each step page writes its
    // own defaults when built, so these pages don't depend on the order in which they are opened.
    gallery.addPage({QStringLiteral("ingest.fileSelection.scanning"), QSize(760, 420),
                     QStringLiteral("the offload file selection step while an automatic scan runs"), kxScanningPage});
    gallery.addPage({QStringLiteral("ingest.fileSelection.scanned"), QSize(760, 420),
                     QStringLiteral("a C300 card scanned: clips with their XML, an implied clip, the warning summary"),
                     kxScannedPage});
    gallery.addPage({QStringLiteral("ingest.fileSelection.duplicates"), QSize(760, 420),
                     QStringLiteral("likely duplicates locked, the box in the error colour"), kxDuplicatesPage});
    gallery.addPage({QStringLiteral("ingest.fileSelection.partial"), QSize(760, 420),
                     QStringLiteral("partial ingest: check boxes, one clip unchecked"), kxPartialPage});
    gallery.addPage({QStringLiteral("ingest.fileSelection.log"), QSize(1100, 420),
                     QStringLiteral("the log popover open over ignored files and a folder"), kxLogPage});
    gallery.addPage({QStringLiteral("ingest.fileSelection.c300Warning"), QSize(560, 300),
                     QStringLiteral("the C300 codec alert with its suppression box"), kxC300WarningPage});
}
