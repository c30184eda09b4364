/*
 * Builds the detail views of copy, render and verify tasks. Copy and render share a base that lays
 * out the task's fields above a table of destinations; the derived classes supply the rows, the
 * way from a row to its destination path and the extra fields. A new represented object is stored
 * first, then the view is loaded and the table filled from it, and the box around the table is
 * resized to fit its rows. The verify view has just the fields and a link to the checked file. The
 * link methods find the task through the represented object when they are clicked.
 */
#include "app/activity/KXActivityGeneralTaskKindViews.h"

#include "app/activity/KXActivityDestinationTable.h"
#include "app/activity/KXActivityInfoForm.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Calls back after every resize of the watched widget.
class KXTaskViewResizeWatcher : public QObject
{
public:
    // The watched widget becomes the parent, so it deletes the watcher and callers need not keep
    // the pointer.
    KXTaskViewResizeWatcher(QObject* watched, std::function<void()> callback)
        : QObject(watched), mCallback(std::move(callback))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The check against the parent limits the callback to the widget the watcher was made for.
        if (event->type() == QEvent::Resize && watched == parent())
            mCallback();
        // The event is passed on, so the widget still handles its own resize.
        return false;
    }

private:
    std::function<void()> mCallback;
};

// The rows common to the three task kinds. Rows appear in the order they are added, so a view
// calls this before adding its own.
void kxAddTaskRows(KXActivityInfoForm& form)
{
    form.addDashRow(QStringLiteral("Name:"), QStringLiteral("name"));
    form.addDashRow(QStringLiteral("Status:"), QStringLiteral("status"));
    form.addDashRow(QStringLiteral("Progress:"), QStringLiteral("progress"), KXActivityInfoForm::Kind::Value,
                    KXActivityInfoForm::percentTransformer());
    form.addDashRow(QStringLiteral("Error:"), QStringLiteral("error"), KXActivityInfoForm::Kind::Error);
}

// The copy and render layouts are both built by the shared base; the virtual addTaskRows makes the
// difference. The names have to equal those the constructors pass on.
const KPLayoutRegistration gKXCopyTaskLayout("KXActivityGeneralCopyTaskInfoView",
                                             kxActivityLayoutBuilder<KXActivityGeneralDestinationTaskInfoViewController>());
const KPLayoutRegistration
    gKXRenderTaskLayout("KXActivityGeneralRenderTaskInfoViewController", [](KPResponder& owner) -> QWidget* {
        // An owner of another type gets no view instead of a wrong cast.
        auto* controller = dynamic_cast<KXActivityGeneralDestinationTaskInfoViewController*>(&owner);
        return controller ? controller->buildLayout() : nullptr;
    });
const KPLayoutRegistration gKXVerifyTaskLayout("KXActivityGeneralVerifyTaskInfoView",
                                               kxActivityLayoutBuilder<KXActivityGeneralVerifyTaskInfoViewController>());

} // namespace

// The two key paths are resolved against a row object, so they have to suit what rowsOfTask
// returns.
KXActivityGeneralDestinationTaskInfoViewController::KXActivityGeneralDestinationTaskInfoViewController(
    const QString& nibName, const QString& pathKeyPath, const QString& statusKeyPath)
    : KXDetailViewController(nibName), mPathKeyPath(pathKeyPath), mStatusKeyPath(statusKeyPath),
      mRows(std::make_shared<KPArrayController>())
{
}

KXActivityGeneralDestinationTaskInfoViewController::~KXActivityGeneralDestinationTaskInfoViewController() = default;

KXActivityTaskRef KXActivityGeneralDestinationTaskInfoViewController::task() const
{
    // Null when there is no represented object or it is not a task.
    return kpObjectFromValue<KXActivityTask>(representedObject());
}

QWidget* KXActivityGeneralDestinationTaskInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    KXActivityInfoForm form(view, *this);
    // Filled in by the derived class, so the controller has to be fully constructed before its
    // layout is built.
    addTaskRows(form);
    column->addWidget(form.widget());
    // The box holds the table 10 points in from its top and bottom.
    mBox = new QWidget(view);
    auto* boxLayout = new QVBoxLayout(mBox);
    boxLayout->setContentsMargins(6, 10, 6, 10);
    mTable = new KXDestinationTableView(mRows, mPathKeyPath, mStatusKeyPath, mBox);
    mTable->horizontalHeader()->hide();
    mTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->revealShown = [this](int row) {
        // value() gives an invalid variant for a row outside the list, for example row 5 of 2.
        // That leads to a null destination and so to no reveal button.
        return destinationPathExists(destinationOfRow(mRows->arrangedObjects().value(row)));
    };
    mTable->revealClicked = [this](int row) { revealDestinationPathInFinder(row); };
    mTable->heightsChanged = [this] { updateTableViewFrame(); };
    boxLayout->addWidget(mTable);
    // Starts at the height for no rows; updateTableViewFrame adjusts it once the table reports
    // heights or the view is resized.
    mBox->setFixedHeight(int(KXDestinationTableGeometry::boxHeight({}, KXDestinationTableView::kIntercellSpacing)));
    column->addWidget(mBox);
    column->addStretch(1);
    // Owned by the view, its parent, so the plain new leaves nothing to delete here.
    new KXTaskViewResizeWatcher(view, [this] { updateTableViewFrame(); });
    return view;
}

void KXActivityGeneralDestinationTaskInfoViewController::viewDidLoad()
{
    mTable->clearSelection();
    // The step in which the render view sets its title; it needs the separator made in
    // buildLayout.
    awakeFromNib();
}

void KXActivityGeneralDestinationTaskInfoViewController::setRepresentedObject(const QVariant& object)
{
    KXDetailViewController::setRepresentedObject(object);
    // The table is an outlet of the layout, so the view is loaded before it is used.
    view();
    // The table reloads its heights when the rows are arranged anew.
    mRows->setContent(rowsOfTask(object));
    // Selection is cleared in the table and in the controller, so that a new task does not start
    // with a chosen row.
    mTable->clearSelection();
    mRows->setSelectionIndexes({});
}

// Asks the file system on each call. A null path or an empty file name counts as not existing.
bool KXActivityGeneralDestinationTaskInfoViewController::destinationPathExists(const KXDestinationPathRef& path) const
{
    const QString file = path ? path->absolutePath() : QString();
    return !file.isEmpty() && QFileInfo::exists(file);
}

void KXActivityGeneralDestinationTaskInfoViewController::updateTableViewFrame()
{
    // The callbacks can come before the box exists or after the widgets are gone; both pointers
    // are then null.
    if (!mTable || !mBox)
        return;
    QList<double> heights;
    const int rows = int(mRows->arrangedObjects().size());
    for (int row = 0; row < rows; ++row)
        heights.append(mTable->heightOfRow(row));
    // The height is computed from the single row heights and the spacing, then rounded to whole
    // points, for example 57.5 to 58.
    const int height = int(std::lround(KXDestinationTableGeometry::boxHeight(heights, mTable->intercellSpacingHeight())));
    // An unchanged height is not set again, since that could start another layout pass and,
    // through the resize watcher, another call. The minimum is compared too, because it shows
    // whether the height has really been fixed.
    if (mBox->height() != height || mBox->minimumHeight() != height)
        mBox->setFixedHeight(height);
}

void KXActivityGeneralDestinationTaskInfoViewController::revealDestinationPathInFinder(int clickedRow)
{
    const QVariantList arranged = mRows->arrangedObjects();
    // A click outside the rows, such as row -1, is ignored.
    if (clickedRow < 0 || clickedRow >= arranged.size())
        return;
    const KXDestinationPathRef destination = destinationOfRow(arranged[clickedRow]);
    const QString file = destination ? destination->absolutePath() : QString();
    if (!file.isEmpty())
        KPPresenter::shared().revealInFileManager({file});
}

// The rows are destination paths themselves, so the key paths start directly at them.
KXActivityGeneralCopyTaskInfoViewController::KXActivityGeneralCopyTaskInfoViewController()
    : KXActivityGeneralDestinationTaskInfoViewController(QStringLiteral("KXActivityGeneralCopyTaskInfoView"),
                                                         QStringLiteral("absolutePath"), QStringLiteral("statusImage"))
{
}

QVariantList KXActivityGeneralCopyTaskInfoViewController::rowsOfTask(const QVariant& object) const
{
    const auto copy = kpObjectFromValue<KXCopyTask>(object);
    // An object that is not a copy task gives no rows, which empties the table.
    if (!copy)
        return {};
    // The resolved paths name the copied files; a task not yet resolved lists its patterns.
    const QList<KXDestinationPathRef> resolved = copy->resolvedDestinationPaths();
    return KXActivityInfoForm::objectValues(resolved.isEmpty() ? copy->destinationPaths() : resolved);
}

void KXActivityGeneralCopyTaskInfoViewController::addTaskRows(KXActivityInfoForm& form)
{
    kxAddTaskRows(form);
    form.addDashRow(QStringLiteral("Source:"), QStringLiteral("sourceResource.absolutePath"));
    form.addButtons({{QStringLiteral("Show Clip"), [this] { selectVideoClipInProject(); }},
                     {QStringLiteral("Show File"), [this] { revealSourceResourceInFinder(); }}});
}

KXDestinationPathRef KXActivityGeneralCopyTaskInfoViewController::destinationOfRow(const QVariant& row) const
{
    return kpObjectFromValue<KXDestinationPath>(row);
}

QString KXActivityGeneralCopyTaskInfoViewController::titleForTask(const KXCopyTaskRef& task)
{
    const KXGeneralCopyOptionsBlobRef options = task ? task->generalCopyOptions() : nullptr;
    // Three cases lead to the plain title: no options, an unset value and a value of false. Just
    // an explicit true adds "(unverified)".
    return options && options->shouldSkipVerification().value_or(false) ? QStringLiteral("Copy Task (unverified)")
                                                                        : QStringLiteral("Copy Task");
}

void KXActivityGeneralCopyTaskInfoViewController::updateTitle()
{
    // The separator is null until the layout is built, and a missing or different task gives the
    // plain title.
    if (separatorView())
        separatorView()->setTitle(titleForTask(std::dynamic_pointer_cast<KXCopyTask>(task())));
}

void KXActivityGeneralCopyTaskInfoViewController::setRepresentedObject(const QVariant& object)
{
    KXActivityGeneralDestinationTaskInfoViewController::setRepresentedObject(object);
    // Comes after the base call, which stores the object that task() reads and loads the
    // separator.
    updateTitle();
}

// Looks for a destination resource of the task with the same path. The texts are compared exactly,
// so a difference in letter case counts as another file.
bool KXActivityGeneralCopyTaskInfoViewController::destinationPathHasCorrespondingResource(const KXDestinationPathRef& path) const
{
    const auto copy = std::dynamic_pointer_cast<KXCopyTask>(task());
    if (!copy || !path)
        return false;
    const QString wanted = path->absolutePath();
    for (const KXVideoResourceRef& resource : copy->destinationVideoResources()) {
        if (resource && resource->absolutePath() == wanted)
            return true;
    }
    return false;
}

bool KXActivityGeneralCopyTaskInfoViewController::destinationPathExists(const KXDestinationPathRef& path) const
{
    // Both conditions are needed: a file that lies at the destination but has no resource in this
    // task gets no reveal button, nor does a resource whose file is gone. The cheaper look at the
    // task comes before the one at the disk.
    return destinationPathHasCorrespondingResource(path) &&
           KXActivityGeneralDestinationTaskInfoViewController::destinationPathExists(path);
}

void KXActivityGeneralCopyTaskInfoViewController::selectVideoClipInProject()
{
    const auto copy = std::dynamic_pointer_cast<KXCopyTask>(task());
    if (copy)
        KXEntityDisplayExtensions::revealVideoClipInMainBrowser(copy->sourceResource());
}

void KXActivityGeneralCopyTaskInfoViewController::revealSourceResourceInFinder()
{
    const auto copy = std::dynamic_pointer_cast<KXCopyTask>(task());
    if (copy)
        KXEntityDisplayExtensions::revealResourceInFinder(copy->sourceResource());
}

// The rows are render configurations, so the key paths go one step further, through the
// destination path of each.
KXActivityGeneralRenderTaskInfoViewController::KXActivityGeneralRenderTaskInfoViewController()
    : KXActivityGeneralDestinationTaskInfoViewController(QStringLiteral("KXActivityGeneralRenderTaskInfoViewController"),
                                                         QStringLiteral("destinationPath.absolutePath"),
                                                         QStringLiteral("destinationPath.statusImage"))
{
}

QVariantList KXActivityGeneralRenderTaskInfoViewController::rowsOfTask(const QVariant& object) const
{
    const auto render = kpObjectFromValue<KXRenderTask>(object);
    return render ? KXActivityInfoForm::objectValues(render->renderConfigurations()) : QVariantList();
}

void KXActivityGeneralRenderTaskInfoViewController::addTaskRows(KXActivityInfoForm& form)
{
    kxAddTaskRows(form);
    form.addButtons({{QStringLiteral("Show Clip"), [this] { selectVideoClipInProject(); }},
                     {QStringLiteral("Show File"), [this] { revealSourceResourceInFinder(); }}});
}

void KXActivityGeneralRenderTaskInfoViewController::awakeFromNib()
{
    // The title does not depend on the task, so it is set once instead of with each represented
    // object.
    separatorView()->setTitle(QStringLiteral("Export Task"));
}

KXDestinationPathRef KXActivityGeneralRenderTaskInfoViewController::destinationOfRow(const QVariant& row) const
{
    const auto configuration = kpObjectFromValue<KXRenderConfiguration>(row);
    // The step from a configuration to its path, matching the key paths given in the constructor.
    return configuration ? configuration->destinationPath() : nullptr;
}

// A render task can have several sources; the links lead to the first. Without a task or sources
// the result is null, which both callers pass on.
KXVideoResourceRef KXActivityGeneralRenderTaskInfoViewController::firstSourceResource(const KXRenderTaskRef& task)
{
    const QList<KXVideoResourceRef> resources = task ? task->sourceResources() : QList<KXVideoResourceRef>();
    return resources.isEmpty() ? nullptr : resources.first();
}

void KXActivityGeneralRenderTaskInfoViewController::selectVideoClipInProject()
{
    KXEntityDisplayExtensions::revealVideoClipInMainBrowser(
        firstSourceResource(std::dynamic_pointer_cast<KXRenderTask>(task())));
}

void KXActivityGeneralRenderTaskInfoViewController::revealSourceResourceInFinder()
{
    KXEntityDisplayExtensions::revealResourceInFinder(firstSourceResource(std::dynamic_pointer_cast<KXRenderTask>(task())));
}

KXActivityGeneralVerifyTaskInfoViewController::KXActivityGeneralVerifyTaskInfoViewController()
    : KXDetailViewController(QStringLiteral("KXActivityGeneralVerifyTaskInfoView"))
{
}

// The rows are bound by key path through this controller, so no own handling of a new represented
// object is needed.
QWidget* KXActivityGeneralVerifyTaskInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    KXActivityInfoSeparatorView* separator = nullptr;
    QWidget* view = KXActivityInfoForm::kindViewColumn(&column, &separator);
    mSeparatorView = separator;
    KXActivityInfoForm form(view, *this);
    kxAddTaskRows(form);
    form.addDashRow(QStringLiteral("File:"), QStringLiteral("verifyResource.absolutePath"));
    form.addWidgetRow(QString(), KXActivityInfoForm::linkButton(QStringLiteral("Show File"), view,
                                                                [this] { revealVerifiedResourceInFinder(); }));
    column->addWidget(form.widget());
    column->addStretch(1);
    return view;
}

void KXActivityGeneralVerifyTaskInfoViewController::viewDidLoad()
{
    // Set after loading, when buildLayout has stored the separator.
    mSeparatorView->setTitle(QStringLiteral("Verify Task"));
}

void KXActivityGeneralVerifyTaskInfoViewController::revealVerifiedResourceInFinder()
{
    // The task is looked up at the click, so the link follows the object shown at that time.
    const auto verify = kpObjectFromValue<KXVerifyTask>(representedObject());
    if (verify)
        KXEntityDisplayExtensions::revealResourceInFinder(verify->verifyResource());
}
