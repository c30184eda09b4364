/*
 * Shows information on the current version in one of several panes, picked by an icon tab bar
 * above a stacked widget. The selected element in mTab is the state the rest follows: clicks write
 * it, and its observation calls updateCurrentTab(), which builds the pane on first use, puts it
 * into the page named by the element's identifier and brings that page forward. Changes of the
 * selection take the same path, since General and Header swap panes by the kind of current
 * version.
 */
#include "app/info/KXClipInformationViewController.h"

#include "app/info/KXEditorialInfoViewController.h"
#include "app/info/KXEmptyInformationViewController.h"
#include "app/info/KXFileInformationViewController.h"
#include "app/info/KXHeaderInfoViewController.h"
#include "app/info/KXInfoPanelOutlineView.h"
#include "app/info/KXResidualInformationViewController.h"
#include "app/info/KXUserInfoViewController.h"
#include "app/shell/KXShellImages.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXClipInformationViewController, KPViewController);

namespace {
// General, User, File, Header, then the two selectable but unlisted ones.
const std::vector<KUEnumElementRef>& kxClipTabElements()
{
    // Built once and shared, so the layout, the tab list and the accessors below see the same
    // elements. The accessors and kxListedClipTabs go by position: an insertion or a reordering
    // here must be matched there.
    static const std::vector<KUEnumElementRef> elements = [] {
        std::vector<KUEnumElementRef> made;
        for (const auto& [identifier, name] : {std::pair{"informationView_clipView_generalTab", "General"},
                                               {"informationView_clipView_userTab", "User"},
                                               {"informationView_clipView_fileTab", "File"},
                                               {"informationView_clipView_headerTab", "Header"},
                                               {"informationView_clipView_editorialTab", "Editorial"},
                                               {"informationView_clipView_genericTab", "Generic"}})
            made.push_back(KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromLatin1(name), {}));
        return made;
    }();
    return elements;
}
constexpr int kxListedClipTabs = 4;

KXClipInformationViewController::GeneralPaneFactory& kxGeneralPaneFactory()
{
    // Empty until setGeneralPaneFactory() fills it; updateCurrentTab() tests for that before
    // calling it. The local static is constructed on first use, so even a call from another file's
    // static initialiser finds it ready.
    static KXClipInformationViewController::GeneralPaneFactory factory;
    return factory;
}

const KPLayoutRegistration kKXClipInformationLayout("KXClipInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXClipInformationViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXClipInformationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pane->tabBar = new QTabBar(view);
    pane->tabBar->setObjectName(QStringLiteral("tabBar"));
    pane->tabBar->setExpanding(true);
    pane->tabView = new QStackedWidget(view);
    pane->tabView->setObjectName(QStringLiteral("tabView"));
    // One page per tab, Editorial and Generic included, named by the tab's identifier.
    for (const KUEnumElementRef& element : kxClipTabElements()) {
        auto* item = new QWidget(pane->tabView);
        item->setObjectName(element->identifier());
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        pane->tabView->addWidget(item);
    }
    layout->addWidget(pane->tabBar);
    layout->addWidget(pane->tabView, 1);
    return view;
});
} // namespace

std::vector<KUEnumElementRef> KXClipInformationViewTab::elements() const
{
    // The inherited elements come first, so a tab's index counts them too. viewDidLoad() adds its
    // tabs in this same order, which lets tab bar indexes and selectedIndex() be compared
    // directly.
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), kxClipTabElements().begin(), kxClipTabElements().begin() + kxListedClipTabs);
    return all;
}

const KUEnumElementRef& KXClipInformationViewTab::general()
{
    return kxClipTabElements()[0];
}

const KUEnumElementRef& KXClipInformationViewTab::user()
{
    return kxClipTabElements()[1];
}

const KUEnumElementRef& KXClipInformationViewTab::file()
{
    return kxClipTabElements()[2];
}

const KUEnumElementRef& KXClipInformationViewTab::header()
{
    return kxClipTabElements()[3];
}

const KUEnumElementRef& KXClipInformationViewTab::editorial()
{
    return kxClipTabElements()[4];
}

const KUEnumElementRef& KXClipInformationViewTab::generic()
{
    return kxClipTabElements()[5];
}

void KXClipInformationViewController::setGeneralPaneFactory(GeneralPaneFactory factory)
{
    // A controller that already has its General pane keeps it, because the factory is asked while
    // generalInfoViewController is still null. One without it picks the factory up at its next
    // update of the General tab.
    kxGeneralPaneFactory() = std::move(factory);
}

KXClipInformationViewController::KXClipInformationViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController()),
      mTab(KUEnum::create<KXClipInformationViewTab>(KXClipInformationViewTabDefaultsKey))
{
    // The pane is switched first, then the tab bar follows. Setting its index may emit
    // currentChanged, but by then it equals mTab's index, so the handler in viewDidLoad() writes
    // nothing back and no loop starts.
    const auto changed = [this](const QString&, KPObject*, const KPKeyValueChange&) {
        updateCurrentTab();
        if (tabBar)
            tabBar->setCurrentIndex(int(mTab->selectedIndex()));
    };
    mObservations.push_back(kpObserve(mTab.get(), QStringLiteral("selectedElement"), {}, changed));
    if (mSelection) {
        mObservations.push_back(kpObserve(mSelection.get(), KXSelectionControllerSelectedVersions, {}, changed));
        mObservations.push_back(kpObserve(mSelection.get(), KXSelectionControllerCurrentVersion, {}, changed));
    }
    view();
}

KXClipInformationViewController::~KXClipInformationViewController()
{
    // The callbacks capture this and use mTab and tabBar, so they are dropped before the members
    // go.
    mObservations.clear();
}

void KXClipInformationViewController::viewDidLoad()
{
    if (!tabBar)
        return;
    const std::vector<KUEnumElementRef> listed = mTab->elements();
    for (size_t i = 0; i < listed.size(); ++i) {
        const int index = tabBar->addTab(kxShellImageNamed(listed[i]->identifier() + QStringLiteral("_icon")), QString());
        tabBar->setTabToolTip(index, listed[i]->name());
        // The tabs show icons only: assistive technologies read the pane's name.
        tabBar->setAccessibleTabName(index, listed[i]->name());
        tabBar->setTabData(index, int(i));
    }
    // Done before the signals are connected, so showing the initial tab doesn't write to mTab.
    tabBar->setCurrentIndex(int(mTab->selectedIndex()));
    // The tab bar's choice becomes the tab's, which switches the pane through the observation.
    QObject::connect(tabBar, &QTabBar::currentChanged, tabBar, [this](int index) {
        if (index >= 0 && quint64(index) != mTab->selectedIndex())
            mTab->setSelectedIndex(quint64(index));
    });
    // currentChanged stays silent when the clicked tab is already current, hence this second
    // signal. A click on another tab raises both, and whichever comes second finds the index equal
    // and does nothing.
    QObject::connect(tabBar, &QTabBar::tabBarClicked, tabBar, [this](int index) {
        // A click on the still highlighted item after Editorial switches back to it.
        if (index >= 0 && quint64(index) != mTab->selectedIndex())
            mTab->setSelectedIndex(quint64(index));
    });
    updateCurrentTab();
}

QWidget* KXClipInformationViewController::tabViewItem(const QString& identifier) const
{
    // Pages are direct children of the stacked widget; the search stops there so that a widget
    // inside a pane with the same name can't be taken for a page.
    return tabView ? tabView->findChild<QWidget*>(identifier, Qt::FindDirectChildrenOnly) : nullptr;
}

// Makes paneView the sole widget of the page. A null paneView leaves the page empty, as for a clip
// under General with no factory set.
void KXClipInformationViewController::show(QWidget* paneView, QWidget* item)
{
    // The item holds one pane at a time; the panes taken out stay with their controllers.
    for (QWidget* child : item->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == paneView)
            continue;
        item->layout()->removeWidget(child);
        child->hide();
        child->setParent(nullptr);
    }
    if (paneView && paneView->parentWidget() != item) {
        paneView->setParent(item);
        item->layout()->addWidget(paneView);
    }
    // Needed for a pane that comes back: hide() and the change of parent left it hidden.
    if (paneView)
        paneView->show();
}

void KXClipInformationViewController::updateCurrentTab()
{
    if (!tabView)
        return;
    const KUEnumElementRef selected = mTab->selectedElement();
    QWidget* item = tabViewItem(mTab->selectedIdentifier());
    if (!selected || !item)
        return;
    const KXVersionRef current = mSelection ? mSelection->currentVersion() : nullptr;
    // Read from the current version itself: the selection announces it before it has brought
    // its current clip version up to date.
    const bool clipVersion = std::dynamic_pointer_cast<KXVideoVersion>(current) != nullptr;
    if (selected->isEqual(*KXClipInformationViewTab::general())) {
        if (!generalInfoViewController && kxGeneralPaneFactory())
            generalInfoViewController = kxGeneralPaneFactory()(mSelection);
        if (!residualInfoViewController)
            residualInfoViewController = std::make_unique<KXResidualInformationViewController>();
        if (!emptyInformationViewController)
            emptyInformationViewController = std::make_unique<KXEmptyInformationViewController>();
        // A clip version gets the general pane, another kind of version the residual one, no
        // version the empty one. Going from a clip to nothing, show() takes the general view out
        // and puts the empty view in.
        if (clipVersion)
            show(generalInfoViewController ? generalInfoViewController->view() : nullptr, item);
        else if (current)
            show(residualInfoViewController ? residualInfoViewController->view() : nullptr, item);
        else
            show(emptyInformationViewController ? emptyInformationViewController->view() : nullptr, item);
    } else if (selected->isEqual(*KXClipInformationViewTab::user())) {
        // This page has one pane whatever the version, so it is put in once and later calls go
        // straight on to setCurrentWidget(). File and Editorial work alike.
        if (!userInfoViewController) {
            userInfoViewController = std::make_unique<KXUserInfoViewController>(mSelection);
            show(userInfoViewController ? userInfoViewController->view() : nullptr, item);
        }
    } else if (selected->isEqual(*KXClipInformationViewTab::file())) {
        if (!fileInfoViewController) {
            fileInfoViewController = std::make_unique<KXFileInformationViewController>(mSelection);
            show(fileInfoViewController ? fileInfoViewController->view() : nullptr, item);
        }
    } else if (selected->isEqual(*KXClipInformationViewTab::editorial())) {
        if (!editorialInfoViewController) {
            editorialInfoViewController = std::make_unique<KXEditorialInfoViewController>();
            if (!editorialInfoViewController->view()) {
                auto* outline = new KXInfoPanelOutlineView;
                editorialInfoViewController->setOutlineView(outline);
                editorialInfoViewController->setView(outline);
            }
            show(editorialInfoViewController ? editorialInfoViewController->view() : nullptr, item);
        }
    } else if (selected->isEqual(*KXClipInformationViewTab::header())) {
        if (!headerInfoViewController)
            headerInfoViewController = std::make_unique<KXHeaderInfoViewController>(mSelection);
        // General has an empty pane of its own: a widget has one parent, so a shared one would be
        // pulled out of the other page whenever both needed it.
        if (!emptyHeaderInformationViewController)
            emptyHeaderInformationViewController = std::make_unique<KXEmptyInformationViewController>();
        if (clipVersion)
            show(headerInfoViewController ? headerInfoViewController->view() : nullptr, item);
        else
            show(emptyHeaderInformationViewController ? emptyHeaderInformationViewController->view() : nullptr, item);
    }
    // Runs after the page is filled. Generic matches no branch above, so its page comes forward
    // empty.
    tabView->setCurrentWidget(item);
}

QWidget* KXClipInformationViewController::visiblePaneView() const
{
    QWidget* item = tabView ? tabView->currentWidget() : nullptr;
    if (!item)
        return nullptr;
    // isVisibleTo() asks whether the pane would show if the page did, so the answer holds even
    // while the window is not on screen. An empty page gives null.
    for (QWidget* child : item->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(item))
            return child;
    return nullptr;
}
