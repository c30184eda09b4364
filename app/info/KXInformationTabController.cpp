/*
 * Switches the information side tab between its Clip, Work and Volume pages and makes each pane
 * only when it is needed. The layout builds a stack of empty pages named by the tab elements'
 * identifiers, and a change of the selected element leads through the observer to
 * updateCurrentTab, which fills the matching page and shows it. During construction only the page
 * is chosen; its pane waits for the first showing or for an accessor. The destructor detaches the
 * panes' views before the pages are deleted.
 */
#include "app/info/KXInformationTabController.h"

#include "app/activity/KXActivityGeneralInfoViewController.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/browser/KXVolumeGeneralInfoViewController.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/shell/KXWhenShown.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"

#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The one table behind the enum's elements, the accessors and the layout's pages. The index is not
// checked and must be 0 to 2; the references returned stay valid because the array is static.
const KUEnumElementRef& kxInformationTabElement(int index)
{
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.clip"), QStringLiteral("Clip"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.work"), QStringLiteral("Work"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.volume"), QStringLiteral("Volume"), {}),
    };
    return elements[index];
}
// Must equal the number of entries in the table above, as loops index it up to this count.
constexpr int kxInformationTabCount = 3;

const KPLayoutRegistration kKXInformationLayout("KXInformationView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXInformationTabController*>(&owner);
    // The layout fills an outlet of this controller class, so another kind of owner gets no view.
    if (!controller)
        return nullptr;
    auto* view = new KIColorizedView;
    view->setObjectName(QStringLiteral("KXInformationView"));
    view->setBackgroundColor(KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    controller->tabView = new QStackedWidget(view);
    controller->tabView->setObjectName(QStringLiteral("tabView"));
    for (int index = 0; index < kxInformationTabCount; ++index) {
        auto* item = new QWidget(controller->tabView);
        // The identifier as object name is what tabViewItem later searches for.
        item->setObjectName(kxInformationTabElement(index)->identifier());
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(0);
        controller->tabView->addWidget(item);
    }
    layout->addWidget(controller->tabView);
    return view;
});

// Takes the pane's view out of the page, so that its controller owns and deletes it again.
void kxTakeOut(KPViewController* pane)
{
    // A view that was never loaded is left alone, so that taking it out does not create it.
    // Without a parent, the view is no longer deleted along with its page.
    if (QWidget* view = pane && pane->isViewLoaded() ? pane->view() : nullptr)
        view->setParent(nullptr);
}
} // namespace

std::vector<KUEnumElementRef> KXInformationViewTab::elements() const
{
    // The base class's elements stay in front of the three panes.
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    for (int index = 0; index < kxInformationTabCount; ++index)
        all.push_back(kxInformationTabElement(index));
    return all;
}

const KUEnumElementRef& KXInformationViewTab::clip()
{
    return kxInformationTabElement(0);
}

const KUEnumElementRef& KXInformationViewTab::work()
{
    return kxInformationTabElement(1);
}

const KUEnumElementRef& KXInformationViewTab::volume()
{
    return kxInformationTabElement(2);
}

KXInformationTabController::KXInformationTabController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection)), mTab(KUEnum::create<KXInformationViewTab>(KXInformationViewTabDefaultsKey))
{
    mTabObservation = kpObserve(mTab.get(), QStringLiteral("selectedElement"), {},
                                [this](const QString&, KPObject*, const KPKeyValueChange&) { updateCurrentTab(); });
    // Loads the view now, while mDefersPane is still true, so updateCurrentTab picks the page
    // without making a pane. From the next line on, a change of tab makes its pane at once.
    view();
    mDefersPane = false;
    // The waiting pane comes when the tab view is first on screen.
    kxWhenFirstOnScreen(tabView, [this] { makeSelectedPane(); });
}

KXInformationTabController::~KXInformationTabController()
{
    // The observer's callback uses this controller, so it ends before anything is taken apart.
    mTabObservation.reset();
    // Each pane deletes its own view with itself, before the pages go with this view.
    kxTakeOut(mClipInformation.get());
    kxTakeOut(mWorkInformation.get());
    kxTakeOut(mVolumeInformation.get());
}

void KXInformationTabController::viewDidLoad()
{
    updateCurrentTab();
}

QWidget* KXInformationTabController::tabViewItem(const QString& identifier) const
{
    // Only direct children are searched, so a widget inside a pane cannot be mistaken for a page.
    return tabView ? tabView->findChild<QWidget*>(identifier, Qt::FindDirectChildrenOnly) : nullptr;
}

KXClipInformationViewController* KXInformationTabController::clipInformationViewController() const
{
    // Asking for the pane makes it only while its tab is selected; otherwise the result may be
    // null. The cast is needed because this const getter fills the member on demand.
    if (!mClipInformation && mTab->selectedElement()->isEqual(*KXInformationViewTab::clip()))
        const_cast<KXInformationTabController*>(this)->makeSelectedPane();
    return mClipInformation.get();
}

KXActivityGeneralInfoViewController* KXInformationTabController::workInformationViewController() const
{
    if (!mWorkInformation && mTab->selectedElement()->isEqual(*KXInformationViewTab::work()))
        const_cast<KXInformationTabController*>(this)->makeSelectedPane();
    return mWorkInformation.get();
}

KXVolumeGeneralInfoViewController* KXInformationTabController::volumeInformationViewController() const
{
    if (!mVolumeInformation && mTab->selectedElement()->isEqual(*KXInformationViewTab::volume()))
        const_cast<KXInformationTabController*>(this)->makeSelectedPane();
    return mVolumeInformation.get();
}

// An identifier without a page leaves the current page showing. The pane is made before the page
// is switched, so the page does not appear empty first.
void KXInformationTabController::updateCurrentTab()
{
    if (!tabView)
        return;
    QWidget* item = tabViewItem(mTab->selectedIdentifier());
    if (!mTab->selectedElement() || !item)
        return;
    if (!mDefersPane)
        makeSelectedPane();
    tabView->setCurrentWidget(item);
}

// Can be called repeatedly, from a tab change, the first showing or an accessor: a pane that
// exists is neither made nor placed again.
void KXInformationTabController::makeSelectedPane()
{
    if (!tabView)
        return;
    const KUEnumElementRef selected = mTab->selectedElement();
    QWidget* item = tabViewItem(mTab->selectedIdentifier());
    if (!selected || !item)
        return;
    if (selected->isEqual(*KXInformationViewTab::clip())) {
        if (!mClipInformation) {
            mClipInformation = std::make_unique<KXClipInformationViewController>(mSelection);
            kxPlaceViewInDetailView(item, mClipInformation->view());
        }
    } else if (selected->isEqual(*KXInformationViewTab::work())) {
        if (!mWorkInformation) {
            mWorkInformation = std::make_unique<KXActivityGeneralInfoViewController>();
            // The list is handed over once, before the pane's view is asked for. A list set on
            // this controller later does not reach a pane that already exists.
            mWorkInformation->setWorkItemsArrayController(mWorkItems);
            kxPlaceViewInDetailView(item, mWorkInformation->view());
        }
    } else if (selected->isEqual(*KXInformationViewTab::volume())) {
        if (!mVolumeInformation) {
            mVolumeInformation = std::make_unique<KXVolumeGeneralInfoViewController>();
            // It follows the volumes list's selection from now on.
            mVolumeInformation->awakeFromNib();
            kxPlaceViewInDetailView(item, mVolumeInformation->view());
        }
    }
}
