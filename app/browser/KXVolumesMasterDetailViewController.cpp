/*
 * Lays out a tab bar and a scope bar over a splitter with the volumes list on one side and the
 * selected volume's media on the other. The stored centre tab decides between table and icons: a
 * click on the tab bar writes to it, and its observation moves the tab bar and swaps the list
 * view. The scope bar keeps no filter of its own but passes the chosen identifier to the shared
 * volumes controller. The constructor makes the child controllers before it observes the tab,
 * because the observation reports at once.
 */
#include "app/browser/KXVolumesMasterDetailViewController.h"

#include "app/browser/KXCenterTab.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumeVideoResourcesViewController.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/KXVolumesMasterViews.h"
#include "app/shell/KXShellImages.h"
#include "platform/core/KPUserDefaults.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kxTableViewIdentifier = QStringLiteral("mainBrowser_tabBar_table");

bool kxIsUsableMasterTab(const QString& identifier)
{
    return identifier == kxTableViewIdentifier || identifier == QLatin1String("mainBrowser_tabBar_collection");
}
} // namespace

void KXVolumesMasterDetailViewController::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{KXVolumesViewOnlineFilter, QStringLiteral("All")}});
}

KXVolumesMasterDetailViewController::KXVolumesMasterDetailViewController()
{
    // Has to come before the stored filter is read further down, so that without a stored choice
    // the "All" button is the one checked.
    registerDefaults();
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 0, 6, 0);
    mTabBar = new KPTabBar;
    // Holds four tabs plus 8 pixels; another centre tab would need a wider bar.
    mTabBar->setFixedWidth(KPTabBar::kItemWidth * 4 + 8);
    headerLayout->addWidget(mTabBar);
    headerLayout->addStretch(1);
    auto* label = new QLabel(scopeBarLabel());
    headerLayout->addWidget(label);
    mScopeBar = new QButtonGroup(header);
    mScopeBar->setExclusive(true);
    for (const QString& identifier : scopeBarItemIdentifiers()) {
        auto* button = new QToolButton;
        button->setText(identifier);
        // The object name carries the identifier: the stored filter is matched against it below,
        // and the toggle handler reports it.
        button->setObjectName(identifier);
        button->setCheckable(true);
        button->setAutoRaise(true);
        mScopeBar->addButton(button);
        headerLayout->addWidget(button);
    }
    layout->addWidget(header);
    // The separator box between header and content.
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    layout->addWidget(separator);

    mSplit = new QSplitter(Qt::Horizontal);
    mMasterView = new QWidget;
    mMasterView->setLayout(new QVBoxLayout);
    mMasterView->layout()->setContentsMargins(0, 0, 0, 0);
    mDetailView = new QWidget;
    mMasterView->setMinimumWidth(MasterMinimumWidth);
    mDetailView->setMinimumWidth(DetailMinimumWidth);
    mSplit->addWidget(mMasterView);
    mSplit->addWidget(mDetailView);
    // With collapsing off, dragging the handle stops at the minimum widths of 150 and 165 instead
    // of hiding a side.
    mSplit->setChildrenCollapsible(false);
    layout->addWidget(mSplit, 1);
    setView(view);

    mTable = std::make_unique<KXVolumesTableViewController>();
    mCollection = std::make_unique<KXVolumesCollectionViewController>();
    mResources = std::make_unique<KXVolumeVideoResourcesViewController>();
    mTable->awakeFromNib();
    mCollection->awakeFromNib();
    mResources->setTargetView(mDetailView);
    mResources->awakeFromNib();

    mMasterTab = KUEnum::create<KXCenterTab>(MasterTabKey);
    // The initial option runs the handler right here, before the tab bar has its items;
    // setupTabBar() therefore sets the index again once they are in.
    mMasterTabObservation = kpObserve(mMasterTab.get(), QStringLiteral("selectedElement"), KPKeyValueObservingOptionInitial,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                          mTabBar->setSelectedIndex(int(mMasterTab->selectedIndex()));
                                          switchMasterView();
                                      });

    // The stored filter chosen, without reporting it back.
    const QString stored = KPUserDefaults::standardUserDefaults().stringForKey(KXVolumesViewOnlineFilter);
    // Runs before the toggle signal is connected, so checking a button here reaches no handler. A
    // stored identifier that matches no button leaves them all unchecked.
    for (QAbstractButton* button : mScopeBar->buttons())
        if (button->objectName() == stored)
            button->setChecked(true);
    // A change in the exclusive group toggles two buttons, one off and one on; only the one
    // switched on is reported. With the view as context, the connection ends when the view does.
    QObject::connect(mScopeBar, &QButtonGroup::buttonToggled, view, [this](QAbstractButton* button, bool checked) {
        if (checked)
            scopeBarSelectedItem(button->objectName());
    });
    setupTabBar();
}

KXVolumesMasterDetailViewController::~KXVolumesMasterDetailViewController()
{
    // The handler uses this object's members, so it goes first. The tab bar belongs to the view
    // and may be gone already, which its guarded pointer shows; if not, it must forget its
    // delegate.
    mMasterTabObservation.reset();
    if (mTabBar)
        mTabBar->setDelegate(nullptr);
}

void KXVolumesMasterDetailViewController::setupTabBar()
{
    QList<KPTabBarItem> items;
    int tag = 0;
    for (const KUEnumElementRef& element : mMasterTab->elements()) {
        KPTabBarItem item;
        item.icon = QIcon(kxShellImageNamed(element->identifier()));
        item.tag = tag++;
        item.toolTip = element->name();
        // Tabs with no view here are disabled, not left out, so an item's index stays equal to its
        // element's index, which tabBarDidSelectItem() relies on.
        item.enabled = kxIsUsableMasterTab(element->identifier());
        items.append(item);
    }
    mTabBar->setItems(items);
    mTabBar->setDelegate(this);
    mTabBar->setSelectedIndex(int(mMasterTab->selectedIndex()));
    switchMasterView();
}

void KXVolumesMasterDetailViewController::tabBarDidSelectItem(KPTabBar&, const KPTabBarItem&, int index)
{
    mMasterTab->setSelectedIndex(quint64(index));
    switchMasterView();
}

void KXVolumesMasterDetailViewController::switchMasterView()
{
    if (!mTable || !mCollection)
        return;
    // Whatever is not the table falls to the icons, so a stored tab that is disabled here still
    // shows a list.
    if (mMasterTab->selectedIdentifier() == kxTableViewIdentifier)
        showTableView();
    else
        showCollectionView();
}

void KXVolumesMasterDetailViewController::showTableView()
{
    // Takes the other list out of the layout and hides it without deleting it, so it can come back
    // later.
    mCollection->view()->setParent(nullptr);
    if (mTable->view()->parentWidget() != mMasterView)
        mMasterView->layout()->addWidget(mTable->view());
    // Needed even for a view just added, because losing its parent earlier also hid it.
    mTable->view()->show();
}

void KXVolumesMasterDetailViewController::showCollectionView()
{
    // The mirror of showTableView(): at most one of the two lists has the master view as its
    // parent. Calling it again leaves the icons where they are.
    mTable->view()->setParent(nullptr);
    if (mCollection->view()->parentWidget() != mMasterView)
        mMasterView->layout()->addWidget(mCollection->view());
    mCollection->view()->show();
}

void KXVolumesMasterDetailViewController::scopeBarSelectedItem(const QString& identifier)
{
    // The identifier goes on unchanged: "All" is neither "Online" nor "Offline", so the controller
    // drops the filter.
    KXMainActionServices::volumesController().updateVolumesOnlineFilterWithIdentifier(identifier);
}
