/*
 * Builds and drives the detail views of copy, offload, verify and render jobs. Each controller
 * lays out a form of rows bound by key path; all but the verify view add a destination table
 * backed by an array controller. Setting the represented object refills that array controller, so
 * the table follows the job without being rebuilt. A click travels back the other way: the row
 * number is looked up in the arranged objects, and the item found is revealed. The layout has to
 * be built before viewDidLoad runs, because the separators it creates receive their titles there.
 */
#include "app/activity/KXActivityGeneralJobKindViews.h"

#include "app/activity/KXActivityDestinationTable.h"
#include "app/activity/KXActivityInfoForm.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXDestinationPathDisplay.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXTableLayoutSheet.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXOffloadJob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXVerifyJob.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The header rows every job view shows: name, state, dates, progress.
void kxAddJobRows(KXActivityInfoForm& form)
{
    // The second argument is a property name looked up as text, so renaming a job property does
    // not fail to compile here. Rows appear in the order they are added, and callers append their
    // own source or folder row after these.
    form.addDashRow(QStringLiteral("Name:"), QStringLiteral("name"));
    form.addDashRow(QStringLiteral("Started:"), QStringLiteral("startDate"), KXActivityInfoForm::Kind::Value,
                    KXActivityInfoForm::dateTransformer());
    form.addDashRow(QStringLiteral("Finished:"), QStringLiteral("finishDate"), KXActivityInfoForm::Kind::Value,
                    KXActivityInfoForm::dateTransformer());
    form.addDashRow(QStringLiteral("Progress:"), QStringLiteral("progress"), KXActivityInfoForm::Kind::Value,
                    KXActivityInfoForm::percentTransformer());
}

// Each layout is registered under a string while static objects are initialised. For offload and
// copy, the same string is passed as the nib name by the controller's constructor further down, so
// the two must be changed together.
const KPLayoutRegistration gKXOffloadLayout("KXActivityGeneralOffloadJobInfoView",
                                            kxActivityLayoutBuilder<KXActivityGeneralOffloadJobInfoViewController>());
const KPLayoutRegistration gKXCopyLayout("KXActivityGeneralCopyJobInfoView",
                                         kxActivityLayoutBuilder<KXActivityGeneralCopyJobInfoViewController>());
const KPLayoutRegistration gKXVerifyLayout("KXActivityGeneralVerifyJobInfoViewController",
                                           kxActivityLayoutBuilder<KXActivityGeneralVerifyJobInfoViewController>());
const KPLayoutRegistration gKXRenderLayout("KXActivityGeneralRenderJobInfoView",
                                           kxActivityLayoutBuilder<KXActivityGeneralRenderJobInfoView>());

} // namespace

// Shared by the copy and render views. A null folder is accepted and answered with a beep, which
// lets callers pass on a missing job or source folder without checking first.
void kxRevealSourceFolderInLibrary(const KXFolderRef& folder)
{
    if (!folder) {
        kxTableLayoutBeep();
        return;
    }
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    // Without a selection controller there is nothing to select in, and the request ends silently,
    // unlike the null folder above.
    if (!selection)
        return;
    // The project goes first, so that the folder is selected while its own project is the current
    // one. A project that is already current is not set again.
    const KXFolderRef project = folder->projectFolder();
    if (project != selection->currentProject())
        selection->setCurrentProject(project);
    selection->selectFolder(folder);
}

// The array controller is created once and kept for the controller's lifetime. Later only its
// content changes, which keeps the table built on it connected.
KXActivityGeneralFileJobInfoViewController::KXActivityGeneralFileJobInfoViewController(const QString& nibName)
    : mNibName(nibName), mDestinationPaths(std::make_shared<KPArrayController>())
{
}

KXActivityGeneralFileJobInfoViewController::~KXActivityGeneralFileJobInfoViewController() = default;

void KXActivityGeneralFileJobInfoViewController::setOutlets(KXActivityInfoSeparatorView* separator,
                                                            KXDestinationTableView* table)
{
    mSeparatorView = separator;
    mDestinationPathsTable = table;
}

// Null when the represented object is empty or not an activity job; titleForJob accepts that.
KXActivityJobRef KXActivityGeneralFileJobInfoViewController::job() const
{
    return kpObjectFromValue<KXActivityJob>(representedObject());
}

void KXActivityGeneralFileJobInfoViewController::setRepresentedObject(const QVariant& object)
{
    KPViewController::setRepresentedObject(object);
    // The list starts empty and is set in every case, so an object that is neither a copy nor an
    // offload job clears the rows of the previous one. Going from a copy job with three
    // destinations to a null object leaves zero rows.
    QVariantList paths;
    if (const auto copy = kpObjectFromValue<KXCopyJob>(object))
        paths = KXActivityInfoForm::objectValues(copy->destinationPaths());
    else if (const auto offload = kpObjectFromValue<KXOffloadJob>(object))
        paths = KXActivityInfoForm::objectValues(offload->destinationPaths());
    mDestinationPaths->setContent(paths);
}

void KXActivityGeneralFileJobInfoViewController::revealDestinationPathInFinder(int clickedRow)
{
    const QVariantList arranged = mDestinationPaths->arrangedObjects();
    // The row counts in the table's arranged order, not in the job's own list. With two
    // destinations, rows 0 and 1 pass, while -1 (no row hit) and 2 are ignored.
    if (clickedRow < 0 || clickedRow >= arranged.size())
        return;
    KXDestinationPathDisplay::revealDestinationPathInFinder(kpObjectFromValue<KXDestinationPath>(arranged[clickedRow]));
}

// The common layout of copy and offload jobs, which differ only in the source row's label and key
// path and in the button text. Widgets are added from top to bottom.
QWidget* KXActivityGeneralFileJobInfoViewController::buildFileJobLayout(const QString& sourceLabel,
                                                                        const QString& sourceKeyPath,
                                                                        const QString& sourceAction)
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    KXActivityInfoForm form(view, *this);
    kxAddJobRows(form);
    form.addDashRow(sourceLabel, sourceKeyPath);
    column->addWidget(form.widget());
    auto* table =
        new KXDestinationTableView(mDestinationPaths, QStringLiteral("absolutePath"), QStringLiteral("statusImage"), view);
    table->setMinimumHeight(60);
    // The callback keeps a bare pointer to this controller, which therefore has to be alive
    // whenever the table can report a click.
    table->revealClicked = [this](int row) { revealDestinationPathInFinder(row); };
    // The stretch of 1 gives spare height to the table, while the form and the button keep their
    // own.
    column->addWidget(table, 1);
    // The action is picked by the controller's actual class at the moment of the click. Another
    // subclass using this layout would get a button that does nothing until it has a branch here.
    auto* source = KXActivityInfoForm::linkButton(sourceAction, view, [this] {
        if (auto* offload = dynamic_cast<KXActivityGeneralOffloadJobInfoViewController*>(this))
            offload->revealSourceResourceInFinder();
        else if (auto* copy = dynamic_cast<KXActivityGeneralCopyJobInfoViewController*>(this))
            copy->revealSourceFolderInLibrary();
    });
    column->addWidget(source, 0, Qt::AlignLeft);
    setOutlets(separator, table);
    return view;
}

KXActivityGeneralCopyJobInfoViewController::KXActivityGeneralCopyJobInfoViewController()
    : KXActivityGeneralFileJobInfoViewController(QStringLiteral("KXActivityGeneralCopyJobInfoView"))
{
}

QWidget* KXActivityGeneralCopyJobInfoViewController::buildLayout()
{
    return buildFileJobLayout(QStringLiteral("Source:"), QStringLiteral("sourceFolder.name"),
                              QStringLiteral("Show Source Folder"));
}

void KXActivityGeneralCopyJobInfoViewController::viewDidLoad()
{
    // The separator is used without a null check, so this relies on buildLayout having stored it
    // through setOutlets.
    separatorView()->setTitle(QStringLiteral("Copy"));
}

void KXActivityGeneralCopyJobInfoViewController::revealSourceFolderInLibrary()
{
    const auto copy = kpObjectFromValue<KXCopyJob>(representedObject());
    kxRevealSourceFolderInLibrary(copy ? copy->sourceFolder() : nullptr);
}

KXActivityGeneralOffloadJobInfoViewController::KXActivityGeneralOffloadJobInfoViewController()
    : KXActivityGeneralFileJobInfoViewController(QStringLiteral("KXActivityGeneralOffloadJobInfoView"))
{
}

QWidget* KXActivityGeneralOffloadJobInfoViewController::buildLayout()
{
    return buildFileJobLayout(QStringLiteral("Source:"), QStringLiteral("sourcePath.absolutePath"),
                              QStringLiteral("Show Source"));
}

void KXActivityGeneralOffloadJobInfoViewController::viewDidLoad()
{
    // The job may be set before or after the view loads. The title is therefore refreshed both
    // here and in setRepresentedObject, and whichever comes last shows the right one.
    updateTitle();
}

QString KXActivityGeneralOffloadJobInfoViewController::titleForJob(const KXActivityJobRef& job)
{
    QList<KXActivityTaskRef> tasks = job ? job->children() : QList<KXActivityTaskRef>();
    // The set has no order of its own: the oldest task decides, so every showing agrees.
    std::stable_sort(tasks.begin(), tasks.end(), [](const KXActivityTaskRef& a, const KXActivityTaskRef& b) {
        // Tasks with equal creation dates keep the order in which children() returned them.
        return a->creationDate() < b->creationDate();
    });
    // Only the first task counts. If it is not a copy task, or has no options or no skip value,
    // the title is the plain one. For example, a verifying task created at 10:00 and a skipping
    // one at 10:05 give "Offload"; with the times swapped, the result is "Offload (unverified)".
    const auto task = tasks.isEmpty() ? nullptr : std::dynamic_pointer_cast<KXCopyTask>(tasks.first());
    const KXGeneralCopyOptionsBlobRef options = task ? task->generalCopyOptions() : nullptr;
    const bool skips = options && options->shouldSkipVerification().value_or(false);
    return skips ? QStringLiteral("Offload (unverified)") : QStringLiteral("Offload");
}

void KXActivityGeneralOffloadJobInfoViewController::updateTitle()
{
    // There is no separator until the layout is built, and a job set before then must not fail.
    // viewDidLoad catches up on the title.
    if (separatorView())
        separatorView()->setTitle(titleForJob(job()));
}

void KXActivityGeneralOffloadJobInfoViewController::setRepresentedObject(const QVariant& object)
{
    // The base call has to come first, because updateTitle reads the job back from the stored
    // represented object.
    KXActivityGeneralFileJobInfoViewController::setRepresentedObject(object);
    updateTitle();
}

// An object that is not an offload job is ignored without a beep, unlike the copy view's source
// button.
void KXActivityGeneralOffloadJobInfoViewController::revealSourceResourceInFinder()
{
    const auto offload = kpObjectFromValue<KXOffloadJob>(representedObject());
    if (offload)
        KXDestinationPathDisplay::revealDestinationPathInFinder(offload->sourcePath());
}

QWidget* KXActivityGeneralVerifyJobInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    KXActivityInfoForm form(view, *this);
    kxAddJobRows(form);
    form.addDashRow(QStringLiteral("Folder:"), QStringLiteral("sourceFolder.name"));
    column->addWidget(form.widget());
    column->addWidget(
        KXActivityInfoForm::linkButton(QStringLiteral("Show Folder"), view, [this] { revealFolderInFolderOutline(); }), 0,
        Qt::AlignLeft);
    // This view has no table to take up spare height, so the stretch does it and keeps the rows
    // and button at the top.
    column->addStretch(1);
    return view;
}

void KXActivityGeneralVerifyJobInfoViewController::viewDidLoad()
{
    mSeparatorView->setTitle(QStringLiteral("Verify"));
}

void KXActivityGeneralVerifyJobInfoViewController::revealFolderInFolderOutline()
{
    const auto verify = kpObjectFromValue<KXVerifyJob>(representedObject());
    if (verify)
        KXEntityDisplayExtensions::revealFolderInFolderOutline(verify->sourceFolder());
}

KXActivityGeneralRenderJobInfoView::KXActivityGeneralRenderJobInfoView()
    : mConfigurations(std::make_shared<KPArrayController>())
{
}

KXActivityGeneralRenderJobInfoView::~KXActivityGeneralRenderJobInfoView() = default;

QWidget* KXActivityGeneralRenderJobInfoView::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    KXActivityInfoForm form(view, *this);
    kxAddJobRows(form);
    form.addDashRow(QStringLiteral("Source:"), QStringLiteral("sourceFolder.name"));
    column->addWidget(form.widget());
    // The rows here are render configurations rather than destination paths, so both key paths go
    // one step further, through destinationPath.
    mDestinationPathsTable = new KXDestinationTableView(mConfigurations, QStringLiteral("destinationPath.absolutePath"),
                                                        QStringLiteral("destinationPath.statusImage"), view);
    mDestinationPathsTable->setMinimumHeight(60);
    mDestinationPathsTable->revealClicked = [this](int row) { revealDestinationPathInFinder(row); };
    column->addWidget(mDestinationPathsTable, 1);
    column->addWidget(KXActivityInfoForm::linkButton(QStringLiteral("Show Source Folder"), view,
                                                     [this] { revealSourceFolderInLibrary(); }),
                      0, Qt::AlignLeft);
    return view;
}

void KXActivityGeneralRenderJobInfoView::viewDidLoad()
{
    mSeparatorView->setTitle(QStringLiteral("Export"));
}

void KXActivityGeneralRenderJobInfoView::setRepresentedObject(const QVariant& object)
{
    KPViewController::setRepresentedObject(object);
    const auto render = kpObjectFromValue<KXRenderJob>(object);
    // Rows keep the order the job's sorted list gives them. Any object other than a render job
    // empties the table.
    mConfigurations->setContent(render ? KXActivityInfoForm::objectValues(render->sortedRenderConfigurations())
                                       : QVariantList());
}

void KXActivityGeneralRenderJobInfoView::revealSourceFolderInLibrary()
{
    const auto render = kpObjectFromValue<KXRenderJob>(representedObject());
    kxRevealSourceFolderInLibrary(render ? render->sourceFolder() : nullptr);
}

void KXActivityGeneralRenderJobInfoView::revealDestinationPathInFinder(int clickedRow)
{
    // Unlike in the copy and offload views, a click counts only while the table has a selection.
    // The clicked row, not the selected one, still decides what is revealed.
    if (mConfigurations->selectionIndexes().isEmpty())
        return;
    const QVariantList arranged = mConfigurations->arrangedObjects();
    if (clickedRow < 0 || clickedRow >= arranged.size())
        return;
    const auto configuration = kpObjectFromValue<KXRenderConfiguration>(arranged[clickedRow]);
    // A missing configuration, a missing destination and an empty path all end up as an empty
    // string, so the one check below covers them and nothing is revealed.
    const KXDestinationPathRef destination = configuration ? configuration->destinationPath() : nullptr;
    const QString file = destination ? destination->absolutePath() : QString();
    if (!file.isEmpty())
        KPPresenter::shared().revealInFileManager({file});
}
