/*
 * Gives the library tab an empty page and fills it when it is first needed. Showing the page runs
 * updateCurrentTab, which moves it into its container and, once the shared library has a context,
 * has awakeFromNib make the library and path controllers. If the library is not there yet, a later
 * showing tries again.
 */
#include "app/browser/KXLibraryTabController.h"

#include "app/browser/KXLibraryViewController.h"
#include "app/browser/KXPathViewController.h"
#include "app/shell/KXMainTabController.h"
#include "shared/library/KXModelManager.h"

#include <QVBoxLayout>
#include <functional>

namespace {
// The tab's page, which tells its controller when it is first shown.
class KXLibraryTabView : public QWidget
{
public:
    std::function<void()> shown;

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (shown)
            shown();
    }
};
} // namespace

KXLibraryTabController::KXLibraryTabController()
{
    auto* view = new KXLibraryTabView;
    view->setObjectName(QStringLiteral("libraryTab"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    view->shown = [this] { updateCurrentTab(); };
    setView(view);
}

KXLibraryTabController::~KXLibraryTabController()
{
    // The callback holds this, so it is cleared in case the page is shown after the controller is
    // gone.
    if (auto* view = dynamic_cast<KXLibraryTabView*>(isViewLoaded() ? this->view() : nullptr))
        view->shown = nullptr;
}

void KXLibraryTabController::updateCurrentTab()
{
    QWidget* tab = view();
    // setParent hides a widget, hence the show. That can bring updateCurrentTab in again through
    // showEvent; the parent then matches, so the move is not repeated.
    if (mContainerView && tab && tab->parentWidget() != mContainerView) {
        tab->setParent(mContainerView);
        tab->setGeometry(mContainerView->rect());
        tab->show();
    }
    // Without the application's library there is nothing to show yet.
    const KXModelManager* manager = KXModelManager::existingSharedModelManager();
    if (!mLibraryViewController && manager && manager->managedObjectContext())
        awakeFromNib();
}

void KXLibraryTabController::awakeFromNib(std::shared_ptr<KXSelectionController> selection, KPUserDefaults* defaults)
{
    // A second call changes nothing: the first selection and defaults stay in use.
    if (mLibraryViewController)
        return;
    // Copies the shared pointer, so it must come before the next line moves it away.
    mPathViewController = std::make_unique<KXPathViewController>(selection);
    mLibraryViewController = std::make_unique<KXLibraryViewController>(std::move(selection), defaults);
    if (QWidget* tab = view(); tab && tab->layout())
        tab->layout()->addWidget(mLibraryViewController->view());
    // The path bar sits outside this page; without a window, target view or layout its controller
    // is kept but not placed.
    QWidget* window = KXMainTabController::sharedController().outlets().window;
    if (QWidget* target = window ? window->findChild<QWidget*>(QStringLiteral("pathBarTargetView")) : nullptr;
        target && target->layout())
        target->layout()->addWidget(mPathViewController->view());
}
