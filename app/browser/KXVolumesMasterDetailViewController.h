#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPTabBar.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <memory>

class KXCenterTab;
class KXVolumeVideoResourcesViewController;
class KXVolumesCollectionViewController;
class KXVolumesTableViewController;
class QButtonGroup;
class QSplitter;

// The Volumes main view: the volumes list as a table or as icons (chosen on a tab bar of the
// centre tabs, Statistics and Player disabled, kept under "volumesView.masterTab"), a scope bar
// "Show: " All / Online / Offline that sets the volumes list's online filter (kept under
// "volumesViewOnlineFilter"), and the selected volume's media files beside the list.
class KXVolumesMasterDetailViewController : public KXCenterTabController, public KPTabBarDelegate
{
    KP_OBJECT(KXVolumesMasterDetailViewController)
public:
    inline static const QString MasterTabKey = QStringLiteral("volumesView.masterTab");
    static constexpr int MasterMinimumWidth = 150;
    static constexpr int DetailMinimumWidth = 165;

    KXVolumesMasterDetailViewController();
    ~KXVolumesMasterDetailViewController() override;

    // "volumesViewOnlineFilter" = "All".
    static void registerDefaults();
    QString nibName() const override { return QStringLiteral("KXVolumesMasterDetailView"); }

    void setupTabBar();
    void switchMasterView();
    void showTableView();
    void showCollectionView();
    void tabBarDidSelectItem(KPTabBar& tabBar, const KPTabBarItem& item, int index) override;
    // The scope bar's report of its newly selected item.
    void scopeBarSelectedItem(const QString& identifier);

    // The scope bar's one group.
    static QStringList scopeBarItemIdentifiers()
    {
        return {QStringLiteral("All"), QStringLiteral("Online"), QStringLiteral("Offline")};
    }
    static QString scopeBarLabel() { return QStringLiteral("Show: "); }

    KPTabBar* tabBar() const { return mTabBar; }
    KXCenterTab& masterTab() const { return *mMasterTab; }
    QButtonGroup* scopeBar() const { return mScopeBar; }
    QSplitter* splitView() const { return mSplit; }
    QWidget* masterView() const { return mMasterView; }
    QWidget* detailView() const { return mDetailView; }
    KXVolumesTableViewController* tableViewController() const { return mTable.get(); }
    KXVolumesCollectionViewController* collectionViewController() const { return mCollection.get(); }
    KXVolumeVideoResourcesViewController* resourcesViewController() const { return mResources.get(); }

private:
    std::shared_ptr<KXCenterTab> mMasterTab;
    QPointer<KPTabBar> mTabBar;
    QButtonGroup* mScopeBar = nullptr; // the view's
    QSplitter* mSplit = nullptr;       // the view's
    QPointer<QWidget> mMasterView, mDetailView;
    std::unique_ptr<KXVolumesTableViewController> mTable;
    std::unique_ptr<KXVolumesCollectionViewController> mCollection;
    std::unique_ptr<KXVolumeVideoResourcesViewController> mResources;
    KPKeyValueObservation mMasterTabObservation;
};
