#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class KPArrayController;
class KXEmptyViewPlaceholderController;
class KXGradientSelectionTableView;
class QAbstractItemView;
class QListView;

// Keeps a view's selected rows and an array controller's selection indexes equal.
class KXVolumesSelectionLink
{
public:
    KXVolumesSelectionLink(QAbstractItemView* view, KPArrayController& list);
    ~KXVolumesSelectionLink();

private:
    void listChanged();
    void viewChanged();
    QPointer<QAbstractItemView> mView;
    KPArrayController& mList;
    KPKeyValueObservation mObservation;
    bool mSyncing = false;
};

// The volumes list as a themed table (connection light, name, mount point, capacity, status),
// over the shared volumes list, with "noVolumePlaceholder" over an empty list.
class KXVolumesTableViewController : public KPViewController
{
    KP_OBJECT(KXVolumesTableViewController)
public:
    // The column of the connection lights ("volumesView_connectionIndicator_…").
    static constexpr int LightColumn = 0;

    KXVolumesTableViewController();
    ~KXVolumesTableViewController() override;
    void awakeFromNib();

    KXGradientSelectionTableView* tableView() const { return mTable; }
    KPArrayController* volumesArrayController() const { return mList; }
    KXEmptyViewPlaceholderController* emptyPlaceholderController() const { return mPlaceholder.get(); }

private:
    QPointer<KXGradientSelectionTableView> mTable;
    KPArrayController* mList = nullptr;
    std::shared_ptr<KXEmptyViewPlaceholderController> mPlaceholder;
    std::unique_ptr<KXVolumesSelectionLink> mLink;
};

// One volume of the collection: its icon, fetched once per represented volume, its label and
// its usage. The collection's delegate reuses one item for every cell.
class KXVolumesCollectionViewItem
{
public:
    using IconProvider = std::function<QIcon(const KXVolumeRef& volume)>;

    QVariant representedObject() const { return mRepresented; }
    // A volume clears the held icon; anything else keeps it.
    void setRepresentedObject(const QVariant& object);
    QIcon volumeIcon();
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }
    QString title() const;
    QString usage() const;

    // Where icons come from: the volume's "volumeIcon" unless replaced (tests; empty restores).
    static void setIconProvider(IconProvider provider);

private:
    QVariant mRepresented;
    QIcon mIcon;
    bool mHasIcon = false;
    bool mSelected = false;
};

// The item's view: nothing but a rounded white frame while selected.
class KXVolumesPrototypeView : public QWidget
{
public:
    explicit KXVolumesPrototypeView(QWidget* parent = nullptr) : QWidget(parent) {}
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    // The frame in the bounds: inset 2, moved by half a point, radius 4, width 1, white 0.99.
    static void drawSelectionFrame(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mSelected = false;
};

// The collection's one delegate: draws each cell through the reused item.
class KXVolumesCollectionItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    KXVolumesCollectionViewItem& item() const { return mItem; }
    // The list whose arranged volumes the rows are.
    void setList(KPArrayController* list) { mList = list; }

private:
    mutable KXVolumesCollectionViewItem mItem;
    KPArrayController* mList = nullptr;
};

// The volumes list as icons (an icon-mode list with one delegate) on the theme's content
// background, with the same placeholder.
class KXVolumesCollectionViewController : public KPViewController
{
    KP_OBJECT(KXVolumesCollectionViewController)
public:
    KXVolumesCollectionViewController();
    ~KXVolumesCollectionViewController() override;
    void awakeFromNib();

    QListView* collectionView() const { return mCollection; }
    KXVolumesCollectionItemDelegate* delegate() const { return mDelegate; }
    KPArrayController* volumesArrayController() const { return mList; }
    KXEmptyViewPlaceholderController* emptyPlaceholderController() const { return mPlaceholder.get(); }

private:
    QPointer<QListView> mCollection;
    KXVolumesCollectionItemDelegate* mDelegate = nullptr;
    KPArrayController* mList = nullptr;
    std::shared_ptr<KXEmptyViewPlaceholderController> mPlaceholder;
    std::unique_ptr<KXVolumesSelectionLink> mLink;
};
