/*
 * Builds the project chooser's content and fills its table. The layout function registered under
 * the class name wraps the shared project table in a header, a scroll view and a button, then
 * hands the header and scroll view back through setOutlets(). viewDidLoad() fills the list from
 * the selection controller's main context and sets up the fade. The list is a snapshot, so adding
 * a project reloads it before the new name goes into editing.
 */
#include "app/browser/KXXandorackProjectChooserContentViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXProjectManagementController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXManagedObjectContextLookups.h"
#include "shared/library/KXSelectionController.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXFadeEffectScrollView.h"
#include "shared/shell/KXFadeEffectView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXXandorackProjectChooserContentViewController, KXProjectChooserContentViewController);

namespace {

// The header, the shared table's layout inside the fading scroll view, the new-project button.
const KPLayoutRegistration
    kxXandorackProjectChooserLayout("KXXandorackProjectChooserContentViewController", [](KPResponder& owner) -> QWidget* {
        // The registration receives a plain responder, so an owner of another class gets no view
        // instead of a wrong cast.
        auto* controller = dynamic_cast<KXXandorackProjectChooserContentViewController*>(&owner);
        if (!controller)
            return nullptr;
        // Loads the base class's layout by name, with this same controller as owner. It runs
        // before the widgets here are created, so the early return leaves none of them behind.
        QWidget* table = KPLayouts::load(QStringLiteral("KXProjectChooserContentViewController"), owner);
        if (!table)
            return nullptr;
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* header = new QFrame;
        // Fixed because otherViewsHeight() reports this height.
        header->setFixedHeight(26);
        auto* headerLayout = new QVBoxLayout(header);
        headerLayout->setContentsMargins(8, 4, 8, 4);
        auto* title = new QLabel(QStringLiteral("Projects"));
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        headerLayout->addWidget(title);
        layout->addWidget(header);
        auto* scroll = new KXFadeEffectScrollView;
        scroll->setWidgetResizable(true);
        scroll->setWidget(table);
        layout->addWidget(scroll, 1);
        auto* add = new QPushButton(QStringLiteral("New Project"));
        add->setObjectName(QStringLiteral("addNewProjectAndEdit"));
        // The view is the connection's context object, so the connection ends when the view is
        // destroyed. The controller is captured as a bare pointer and has to stay valid until
        // then.
        QObject::connect(add, &QPushButton::clicked, view, [controller] { controller->addNewProjectAndEdit(); });
        layout->addWidget(add);
        view->resize(240, 0);
        controller->setOutlets(header, scroll);
        return view;
    });

} // namespace

void KXXandorackProjectChooserContentViewController::setOutlets(QFrame* headerBox, KXFadeEffectScrollView* scrollView)
{
    mHeaderBox = headerBox;
    mScrollView = scrollView;
}

void KXXandorackProjectChooserContentViewController::reloadProjects()
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    KDManagedObjectContext* context = selection ? selection->mainContext() : nullptr;
    QVariantList infos;
    if (context)
        for (const KXProjectInfoRef& info : XMManagedObjectContext::projectInfos(context).value_or(QList<KXProjectInfoRef>()))
            infos.append(kpObjectValue(info));
    // Set even when there is no selection controller or context, so the table is emptied and does
    // not keep rows from an earlier load.
    projectInfos()->setContent(infos);
}

void KXXandorackProjectChooserContentViewController::viewDidLoad()
{
    KXProjectChooserContentViewController::viewDidLoad();
    reloadProjects();
    if (mScrollView) {
        mScrollView->setFadeHeight(6.0);
        mScrollView->setFadeEffectPosition(KXFadeEffectScrollView::Top);
    }
}

qreal KXXandorackProjectChooserContentViewController::otherViewsHeight() const
{
    // With the layout above this is 26. It is 0 before the outlets are set and after the header is
    // destroyed, since the QPointer is then null.
    return mHeaderBox ? mHeaderBox->height() : 0;
}

void KXXandorackProjectChooserContentViewController::addNewProjectAndEdit()
{
    const KXFolderRef project = KXProjectManagementController::sharedController().insertAndSelectNewProject();
    if (!project || !project->projectInfo())
        return;
    // Reloading comes first because the list does not yet hold the new project's info, which
    // renameProject() is about to put into editing.
    reloadProjects();
    renameProject(project->projectInfo());
}
