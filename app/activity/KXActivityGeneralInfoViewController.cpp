/*
 * Shows the one selected job or task, with a coloured header for its name, kind and state and a
 * detail area that fits its class. The outer controller observes the selection of an array
 * controller and hands the object to the job or the task controller; that one picks a controller
 * by exact class name, passes the object on and has its view swapped in by
 * kxPlaceViewInDetailView. Layouts are built on the first call of view(), so the methods call it
 * before they touch mDetailView or the status box. From a job, the user can also jump to related
 * jobs in the work history or to the project's folder.
 */
#include "app/activity/KXActivityGeneralInfoViewController.h"

#include "app/activity/KXActivityGeneralJobKindViews.h"
#include "app/activity/KXActivityGeneralTapeTaskViews.h"
#include "app/activity/KXActivityGeneralTaskKindViews.h"
#include "app/activity/KXActivityInfoForm.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXMasterActivityViewController.h"
#include "app/activity/KXWorkHistoryViewController.h"
#include "app/activity/KXWorkInformationBackgroundView.h"
#include "app/activity/KXWorkSelectionController.h"
#include "app/browser/KXMainActionServices.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXImageNames.h"
#include "model/KXProjectInfo.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor kxRGB(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// These static objects register the builders under their layout names while the program starts,
// before a controller can ask for its view.
const KPLayoutRegistration gKXGeneralInfoLayout("ActivityGeneralInfoView",
                                                kxActivityLayoutBuilder<KXActivityGeneralInfoViewController>());
const KPLayoutRegistration gKXJobInfoLayout("KXActivityGeneralJobInfoView",
                                            kxActivityLayoutBuilder<KXActivityGeneralJobInfoViewController>());
const KPLayoutRegistration gKXTaskInfoLayout("KXActivityGeneralTaskInfoView",
                                             kxActivityLayoutBuilder<KXActivityGeneralTaskInfoViewController>());

// Returns the new widget and hands its column layout back through the reference, so the caller can
// fill it without gaps or margins.
QWidget* kxPlainColumn(QVBoxLayout*& column)
{
    auto* view = new QWidget;
    column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return view;
}

// A table that tells its owner which row a click ended on (-1 outside the rows).
class KXRestartedByTableView : public QTableView
{
public:
    std::function<void(int)> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class settles the selection first, because the receiver of the click looks at
        // it. A release below the last row still calls clicked, with -1.
        QTableView::mouseReleaseEvent(event);
        if (clicked)
            clicked(indexAt(event->position().toPoint()).row());
    }
};

} // namespace

// Makes view the only widget shown in detailView, creating its column layout on first use. A null
// view just empties the area, and a null detailView is ignored.
void kxPlaceViewInDetailView(QWidget* detailView, QWidget* view)
{
    if (!detailView)
        return;
    auto* column = qobject_cast<QVBoxLayout*>(detailView->layout());
    if (!column) {
        column = new QVBoxLayout(detailView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // This list is a copy, so taking children out of the widget in the loop doesn't disturb the
    // iteration.
    const QList<QWidget*> shown = detailView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : shown) {
        if (child == view)
            continue;
        column->removeWidget(child);
        child->hide();
        // The kind controllers keep their views while these are out of a window.
        child->setParent(nullptr);
    }
    if (!view)
        return;
    // A view that is already in place isn't added again, so showing a second object of the same
    // kind keeps the widget and its position.
    if (view->parentWidget() != detailView) {
        view->setParent(detailView);
        column->addWidget(view);
    }
    // Needed even for a view used before: it was hidden when it was taken out, and setParent hides
    // a widget as well.
    view->show();
}

KXActivityGeneralJobInfoViewController::KXActivityGeneralJobInfoViewController()
    : mOffload(std::make_shared<KXActivityGeneralOffloadJobInfoViewController>()),
      mCopy(std::make_shared<KXActivityGeneralCopyJobInfoViewController>()),
      mVerify(std::make_shared<KXActivityGeneralVerifyJobInfoViewController>()),
      mRender(std::make_shared<KXActivityGeneralRenderJobInfoView>()), mRestartedBy(std::make_shared<KPArrayController>())
{
    // The controller observes its own represented object, so setting it is enough to refresh the
    // detail. With no options there is no first call, and nothing is prepared until an object is
    // set.
    mRepresentedObjectObservation =
        kpObserve(this, QStringLiteral("representedObject"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { prepareDetailView(); });
}

KXActivityGeneralJobInfoViewController::~KXActivityGeneralJobInfoViewController()
{
    // Ends the observation while the object is still whole; its callback would otherwise call into
    // a controller being destroyed.
    mRepresentedObjectObservation.reset();
}

QWidget* KXActivityGeneralJobInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    QWidget* view = kxPlainColumn(column);
    mSeparatorView = new KXActivityInfoSeparatorView(view);
    column->addWidget(mSeparatorView);
    auto* table = new KXRestartedByTableView;
    table->setParent(view);
    // The model reads from mRestartedBy, which exists since construction, so successors set before
    // this layout was built appear as well.
    mRestartedByModel = std::make_unique<KPArrayModel>(
        *mRestartedBy, KPModelColumns{{QStringLiteral("Restarted By"), QStringLiteral("name")}});
    table->setModel(mRestartedByModel.get());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFixedHeight(60);
    // Has to follow setModel, which creates the selection model. The table is the context object,
    // so the connection ends with it.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [this, table] {
        QList<qsizetype> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection is kept in the array controller too, because selectRestartedJob tests it
        // there and not in the table.
        mRestartedBy->setSelectionIndexes(rows);
    });
    // The click, not the selection change, moves the work history, so clicking a row that is
    // already selected jumps again.
    table->clicked = [this](int row) { selectRestartedJob(row); };
    mRestartedByTable = table;
    column->addWidget(table);
    auto* original = new QPushButton(QStringLiteral("Show Original Job"), view);
    original->setFlat(true);
    QObject::connect(original, &QPushButton::clicked, original, [this] { selectOriginalJob(); });
    column->addWidget(original, 0, Qt::AlignLeft);
    mDetailView = new QWidget(view);
    column->addWidget(mDetailView, 1);
    return view;
}

void KXActivityGeneralJobInfoViewController::viewDidLoad()
{
    KIMarbelizer::marbelizeTableView(mRestartedByTable.data());
    mSeparatorView->setTitle(QStringLiteral("Job"));
}

// The result is a plain pointer to a controller this object owns. A null object gives an empty
// class name and so null, as does an unlisted class.
KPViewController* KXActivityGeneralJobInfoViewController::kindControllerForObject(const KPObjectRef& object) const
{
    // The exact class decides: a subclass of a listed kind gets no view.
    const QString kind = object ? object->className() : QString();
    if (kind == QLatin1String("KXOffloadJob"))
        return mOffload.get();
    if (kind == QLatin1String("KXCopyJob"))
        return mCopy.get();
    if (kind == QLatin1String("KXVerifyJob"))
        return mVerify.get();
    if (kind == QLatin1String("KXRenderJob"))
        return mRender.get();
    return nullptr;
}

// Fills the list of successors and swaps in the view for the job's kind. An object that isn't a
// job leaves the list empty, and one without a kind controller leaves the detail area empty.
void KXActivityGeneralJobInfoViewController::prepareDetailView()
{
    const KPObjectRef object = kpObjectFromValue(representedObject());
    const auto job = std::dynamic_pointer_cast<KXActivityJob>(object);
    QVariantList successors;
    if (job) {
        for (const KXActivityJobRef& successor : job->restartedBy())
            successors.append(kpObjectValue(successor));
    }
    mRestartedBy->setContent(successors);
    KPViewController* kind = kindControllerForObject(object);
    // The kind controller gets the object before its view is placed. The other kind controllers
    // aren't told and keep the object they last had.
    if (kind)
        kind->setRepresentedObject(representedObject());
    // Called for its side effect: before the layout is built mDetailView is null, and placing the
    // view would silently do nothing.
    view();
    kxPlaceViewInDetailView(mDetailView, kind ? kind->view() : nullptr);
}

// A tree set on this controller wins over the one of the shared master controller. The result is
// null if there is no history controller, and callers have to test for that.
KPTreeController* KXActivityGeneralJobInfoViewController::workHistoryTreeController() const
{
    if (mWorkHistoryTree)
        return mWorkHistoryTree;
    KXWorkHistoryViewController* history = KXMasterActivityViewController::sharedController().workHistoryViewController();
    return history ? &history->treeController() : nullptr;
}

void KXActivityGeneralJobInfoViewController::selectOriginalJob()
{
    const auto job = kpObjectFromValue<KXActivityJob>(representedObject());
    if (job)
        selectJobInWorkHistory(job->restartedFrom());
}

// Goes by the clicked row; the selection only has to be non-empty. The range test also turns away
// the -1 of a click outside the rows.
void KXActivityGeneralJobInfoViewController::selectRestartedJob(int clickedRow)
{
    if (mRestartedBy->selectionIndexes().isEmpty())
        return;
    const QVariantList arranged = mRestartedBy->arrangedObjects();
    if (clickedRow < 0 || clickedRow >= arranged.size())
        return;
    selectJobInWorkHistory(kpObjectFromValue<KXActivityJob>(arranged[clickedRow]));
}

// Selects the job's node in the work history by its position among the top-level nodes; deeper
// nodes aren't searched. A job at position 4 gives the index path {4}.
void KXActivityGeneralJobInfoViewController::selectJobInWorkHistory(const KXActivityJobRef& job)
{
    KPTreeController* tree = workHistoryTreeController();
    if (!tree || !tree->arrangedRoot())
        return;
    // The index stays 0 if the job is null, as for one that wasn't restarted from another, or
    // isn't found at the top level; the first row is then selected.
    quint64 index = 0;
    const auto& nodes = tree->arrangedRoot()->childNodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // Compares object identity, not names, since a restarted job may well carry the same name.
        if (job && kpObjectFromValue(nodes[i]->representedObject()) == job)
            index = quint64(i);
    }
    tree->setSelectionIndexPaths({KPIndexPath{index}});
}

KXActivityGeneralTaskInfoViewController::KXActivityGeneralTaskInfoViewController()
    : mArchive(std::make_shared<KXActivityGeneralArchiveTaskInfoViewController>()),
      mCopy(std::make_shared<KXActivityGeneralCopyTaskInfoViewController>()),
      mRestore(std::make_shared<KXActivityGeneralRestoreTaskInfoViewController>()),
      mVerify(std::make_shared<KXActivityGeneralVerifyTaskInfoViewController>()),
      mRender(std::make_shared<KXActivityGeneralRenderTaskInfoViewController>())
{
}

KXActivityGeneralTaskInfoViewController::~KXActivityGeneralTaskInfoViewController() = default;

QWidget* KXActivityGeneralTaskInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    QWidget* view = kxPlainColumn(column);
    mDetailView = new QWidget(view);
    column->addWidget(mDetailView, 1);
    return view;
}

// Works like the job controller's lookup: class names are compared exactly, and null means that no
// view is shown.
KPViewController* KXActivityGeneralTaskInfoViewController::kindControllerForObject(const KPObjectRef& object) const
{
    const QString kind = object ? object->className() : QString();
    if (kind == QLatin1String("KXArchiveTask"))
        return mArchive.get();
    if (kind == QLatin1String("KXCopyTask"))
        return mCopy.get();
    if (kind == QLatin1String("KXRestoreTask"))
        return mRestore.get();
    if (kind == QLatin1String("KXVerifyTask"))
        return mVerify.get();
    if (kind == QLatin1String("KXRenderTask"))
        return mRender.get();
    return nullptr;
}

// Loads the layout first so that mDetailView exists. Passing null empties the detail area.
void KXActivityGeneralTaskInfoViewController::setDetailInfoViewController(KPViewController* controller)
{
    view();
    kxPlaceViewInDetailView(mDetailView, controller ? controller->view() : nullptr);
}

// Overrides the setter where the job controller observes the property. The value is stored first
// in any case, but for anything other than a task the method stops there and the detail area keeps
// what it showed.
void KXActivityGeneralTaskInfoViewController::setRepresentedObject(const QVariant& object)
{
    KPViewController::setRepresentedObject(object);
    const KPObjectRef task = kpObjectFromValue(object);
    if (!std::dynamic_pointer_cast<KXActivityTask>(task))
        return;
    KPViewController* kind = kindControllerForObject(task);
    // Here the view is placed before its controller gets the object, the other way round from the
    // job controller.
    setDetailInfoViewController(kind);
    if (kind)
        kind->setRepresentedObject(object);
}

// Both choosers exist from the start, and each keeps its own kind controllers, so changing between
// jobs and tasks swaps existing views instead of building new ones.
KXActivityGeneralInfoViewController::KXActivityGeneralInfoViewController()
    : mTaskInfoController(std::make_shared<KXActivityGeneralTaskInfoViewController>()),
      mJobInfoController(std::make_shared<KXActivityGeneralJobInfoViewController>())
{
}

KXWorkInformationBackgroundView* KXActivityGeneralInfoViewController::statusBox() const
{
    return mStatusBox;
}

KXActivityGeneralInfoViewController::~KXActivityGeneralInfoViewController()
{
    // The callback uses this controller, so the observation has to end before the members go.
    mSelectionObservation.reset();
}

// The position gives each colour its role, as awakeFromNib reads them: 0 bottom border, 1 fill, 2
// end of the gradient, 3 top border, 4 start of the gradient. Reordering the list recolours the
// header.
QList<QColor> KXActivityGeneralInfoViewController::headerColors()
{
    return {kxRGB(0.354, 0.403, 0.445), kxRGB(0.742, 0.742, 0.742), kxRGB(0.44, 0.495, 0.548), kxRGB(0.486, 0.528, 0.576),
            kxRGB(0.614, 0.664, 0.715)};
}

QWidget* KXActivityGeneralInfoViewController::buildLayout()
{
    QVBoxLayout* column = nullptr;
    QWidget* view = kxPlainColumn(column);
    mGradientBox = new KIGradientBox(view);
    auto* header = new QHBoxLayout(mGradientBox);
    header->setContentsMargins(8, 6, 8, 6);
    header->setSpacing(8);
    mActivityStatusIcon = new QToolButton(mGradientBox);
    mActivityStatusIcon->setAutoRaise(true);
    mActivityStatusIcon->setIconSize(QSize(32, 32));
    mActivityStatusIcon->setFixedSize(36, 36);
    header->addWidget(mActivityStatusIcon, 0, Qt::AlignTop);
    mStatusBox = new KXWorkInformationBackgroundView(mGradientBox);
    mStatusBox->setMinimumHeight(40);
    // The rows take their texts from the represented object by these key names. The form itself is
    // a local helper; its widget goes into the box's column below and outlives it.
    KXActivityInfoForm form(mStatusBox, *this);
    form.addDashRow(QStringLiteral("Name:"), QStringLiteral("name"));
    form.addDashRow(QStringLiteral("Kind:"), QStringLiteral("workTypeText"));
    form.addDashRow(QStringLiteral("State:"), QStringLiteral("beautifiedStateString"));
    auto* boxColumn = new QVBoxLayout(mStatusBox);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->addWidget(form.widget());
    header->addWidget(mStatusBox, 1);
    auto* project = new QPushButton(QStringLiteral("Show Project"), mGradientBox);
    project->setFlat(true);
    QObject::connect(project, &QPushButton::clicked, project, [this] { revealProject(); });
    header->addWidget(project, 0, Qt::AlignTop);
    column->addWidget(mGradientBox);
    mSeparatorView = new KXActivityInfoSeparatorView(view);
    column->addWidget(mSeparatorView);
    mDetailView = new QWidget(view);
    // Only the detail area has a stretch factor, so it takes the spare height while the header and
    // the separator keep theirs.
    column->addWidget(mDetailView, 1);
    return view;
}

void KXActivityGeneralInfoViewController::viewDidLoad()
{
    awakeFromNib();
}

// Needs the widgets from buildLayout, so it runs from viewDidLoad. It colours the header and then
// starts following the selection, for which the list has to be set beforehand: the choice is made
// once, here.
void KXActivityGeneralInfoViewController::awakeFromNib()
{
    mSeparatorView->setTitle(QStringLiteral("General"));
    const QList<QColor> colours = headerColors();
    mGradientBox->bottomBorderColor = colours[0];
    mGradientBox->fillColor = colours[1];
    mGradientBox->fillEndingColor = colours[2];
    mGradientBox->topBorderColor = colours[3];
    mGradientBox->fillStartingColor = colours[4];
    mGradientBox->drawsTopBorder = true;
    mGradientBox->drawsBottomBorder = true;
    mStatusBox->setBackgroundColor(QColor::fromRgbF(0.667f, 0.667f, 0.667f));
    mStatusBox->setDrawBoundaries(false);
    KPArrayController& items =
        mWorkItems ? *mWorkItems : KXWorkSelectionController::sharedController().workItemsArrayController();
    // The initial option calls back at once, so a selection made before the view was loaded is
    // shown without waiting for a change.
    mSelectionObservation = kpObserve(&items, QStringLiteral("selection"), KPKeyValueObservingOptionInitial,
                                      [this, &items](const QString&, KPObject*, const KPKeyValueChange&) {
                                          const QVariantList selected = items.selectedObjects();
                                          // Only a single selected item is shown. With none or
                                          // with several, the represented object becomes an
                                          // invalid value, and setRepresentedObject then leaves
                                          // the status colour and the detail area as they were.
                                          setRepresentedObject(selected.size() == 1 ? selected.first() : QVariant());
                                      });
}

void KXActivityGeneralInfoViewController::setRepresentedObject(const QVariant& object)
{
    KPViewController::setRepresentedObject(object);
    const KPObjectRef shown = kpObjectFromValue(object);
    if (!shown)
        return;
    // The status box and the detail area are used below, and the object may be set before anything
    // has asked for the view.
    view();
    // The job controller is also the fallback for an object that is neither job nor task. It finds
    // no kind for it and shows an empty detail, while the status icon becomes the placeholder.
    KPViewController* chooser = mJobInfoController.get();
    if (std::dynamic_pointer_cast<KXActivityTask>(shown)) {
        chooser = mTaskInfoController.get();
    } else if (!std::dynamic_pointer_cast<KXActivityJob>(shown)) {
        mActivityStatusIcon->setIcon(QIcon(QPixmap::fromImage(XMImageFactory::imageNamed(KXActivityJobImageNamePlaceholder))));
    }
    kxPlaceViewInDetailView(mDetailView, chooser->view());
    // A KPException from a detail view is logged and goes no further, so one that fails to show
    // its object doesn't stop the status colour below from being set or reach whoever changed the
    // selection.
    try {
        chooser->setRepresentedObject(object);
    } catch (const KPException& exception) {
        KULogger::logMessage(exception.reason(), 0, QStringLiteral("error"), QStringLiteral("xandorack"),
                             QVariantMap{{QStringLiteral("class"), className()},
                                         {QStringLiteral("prettyFunctionOutput"), QString::fromLatin1(Q_FUNC_INFO)},
                                         {QStringLiteral("pointer"), QString::asprintf("%p", static_cast<void*>(this))}});
    }
    // Read by key from the object itself, so jobs and tasks need no separate case. This call lies
    // outside the try block, so an exception from it does reach the caller.
    mStatusBox->setBackgroundColor(shown->valueForKey(QStringLiteral("statusColor")).value<QColor>());
}

// Reaches the project through the job; a task is first replaced by the job it belongs to. A gap
// anywhere on the way from job to project to folder, or no selection controller, ends it without
// effect.
void KXActivityGeneralInfoViewController::revealProject()
{
    const KPObjectRef shown = kpObjectFromValue(representedObject());
    KXActivityJobRef job = std::dynamic_pointer_cast<KXActivityJob>(shown);
    if (const auto task = std::dynamic_pointer_cast<KXActivityTask>(shown))
        job = task->job();
    const KXProjectInfoRef project = job ? job->project() : nullptr;
    const KXFolderRef folder = project ? project->folder() : nullptr;
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (!folder || !selection)
        return;
    // The project is made current before its folder is selected; both calls get the same folder
    // object.
    selection->setCurrentProject(folder);
    selection->selectFolder(folder);
}
