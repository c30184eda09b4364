#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <memory>
#include <vector>

class KXFileInformationViewItem;
class KXMediaRackCollectionView;
class KXSelectionController;
class QStandardItemModel;

// The "File" tab of the clip information: the current clip's file resources as a media rack,
// one box each, refilled whenever the selection's file resources change.
class KXFileInformationViewController : public KPViewController
{
    KP_OBJECT(KXFileInformationViewController)
public:
    // Over the shared selection controller when null.
    explicit KXFileInformationViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXFileInformationViewController() override;
    QString nibName() const override { return QStringLiteral("KXFileInformationView"); }
    void viewDidLoad() override;

    KXMediaRackCollectionView* rackView() const { return mRack; }
    const std::vector<std::unique_ptr<KXFileInformationViewItem>>& items() const { return mItems; }
    void reloadItems();

    KXMediaRackCollectionView* mRack = nullptr;

private:
    std::shared_ptr<KXSelectionController> mSelection;
    QStandardItemModel* mModel = nullptr;
    std::vector<std::unique_ptr<KXFileInformationViewItem>> mItems;
    KPKeyValueObservation mResourcesObservation;
};
