/*
 * Shows the shared list of volumes in two ways, as a table with a connection light and as a grid
 * of icons. Each controller fetches the array controller in awakeFromNib(), puts a model over it
 * and ties the view's selection to it through a selection link. The selection thus lives in the
 * array controller, and both views follow the same one. The grid's cells are painted by a delegate
 * that refills a single item object with the volume of each row.
 */
#include "app/browser/KXVolumesMasterViews.h"

#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXGradientSelectionTableView.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/KXVolumesOnlineStatusTransformers.h"
#include "app/shell/KXShellImages.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPValueTransformer.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Returned by reference so that setIconProvider() can replace it. It is empty until then, which
// volumeIcon() takes as a sign to ask the volume's key instead.
KXVolumesCollectionViewItem::IconProvider& kxVolumeIconProvider()
{
    static KXVolumesCollectionViewItem::IconProvider provider;
    return provider;
}

QImage kxNoVolumeImage()
{
    return kxShellImageNamed(QStringLiteral("noVolumePlaceholder")).toImage();
}

std::shared_ptr<KPObject> kxListObject(KPArrayController* list)
{
    // Joins the ownership the list already has, so the list must be held by a shared pointer; a
    // null list gives null.
    return list ? list->shared_from_this() : nullptr;
}

// The table's rows, with the connection light of each volume in the light column: the image
// "KXOnlineValueTransformer" gives for its "isOffline", and no text.
class KXVolumesTableModel : public KPArrayModel
{
public:
    using KPArrayModel::KPArrayModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() != KXVolumesTableViewController::LightColumn)
            return KPArrayModel::data(index, role);
        // The base class would show the raw value as text in this column, so every role but the
        // decoration is answered with nothing.
        if (role != Qt::DecorationRole)
            return {};
        // Looked up once, when a light is first asked for, so the transformer must be registered
        // before the table is first painted.
        static const auto light = KPValueTransformer::valueTransformerForName(QStringLiteral("KXOnlineValueTransformer"));
        const QVariant offline = KPArrayModel::data(index, Qt::DisplayRole);
        return light ? light->transformedValue(offline) : QVariant();
    }
};

QWidget* kxFillingView(QWidget* content)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return view;
}

} // namespace

// ---- selection link

KXVolumesSelectionLink::KXVolumesSelectionLink(QAbstractItemView* view, KPArrayController& list) : mView(view), mList(list)
{
    // The view must have its model by now: setModel() brings a new selection model, and this
    // connection would stay on the old one.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this] { viewChanged(); });
    // The initial option copies the list's present selection into the view at once.
    mObservation = kpObserve(&list, QStringLiteral("selectionIndexes"), KPKeyValueObservingOptionInitial,
                             [this](const QString&, KPObject*, const KPKeyValueChange&) { listChanged(); });
}

KXVolumesSelectionLink::~KXVolumesSelectionLink()
{
    // Both callbacks capture this link, so both have to be cut before it goes. The view may have
    // been deleted first, hence the check.
    mObservation.reset();
    if (mView)
        QObject::disconnect(mView->selectionModel(), nullptr, mView, nullptr);
}

void KXVolumesSelectionLink::listChanged()
{
    if (mSyncing || !mView)
        return;
    // Changing the view's selection fires viewChanged(), which would write the same rows back to
    // the list; the flag stops that round trip here, and the opposite one in viewChanged().
    mSyncing = true;
    QItemSelection selection;
    QAbstractItemModel* model = mView->model();
    // Rows the model does not have are passed over: with three rows in the model, a list selection
    // of 1 and 5 selects only row 1. Each remaining row is selected over its full width.
    for (qsizetype row : mList.selectionIndexes())
        if (row < model->rowCount())
            selection.select(model->index(int(row), 0), model->index(int(row), model->columnCount() - 1));
    // Replaces the old selection, so an empty list selection clears the view.
    mView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    mSyncing = false;
}

void KXVolumesSelectionLink::viewChanged()
{
    if (mSyncing || !mView)
        return;
    mSyncing = true;
    QList<qsizetype> rows;
    // A selected row reports one index per column, so row 2 of the five-column table comes five
    // times and is kept once.
    for (const QModelIndex& index : mView->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    // Qt gives the selected indexes in no fixed order, while the list gets its rows ascending.
    std::sort(rows.begin(), rows.end());
    mList.setSelectionIndexes(rows);
    mSyncing = false;
}

// ---- table

KXVolumesTableViewController::KXVolumesTableViewController()
{
    mTable = new KXGradientSelectionTableView;
    mTable->verticalHeader()->hide();
    mTable->setShowGrid(false);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->horizontalHeader()->setStretchLastSection(true);
    setView(kxFillingView(mTable));
}

KXVolumesTableViewController::~KXVolumesTableViewController()
{
    // The link and the placeholder both work on the table, so they are let go before the rest of
    // the controller is torn down.
    mLink.reset();
    mPlaceholder.reset();
}

void KXVolumesTableViewController::awakeFromNib()
{
    // A second call does nothing once the list is set; if there was no list, a later call tries
    // again.
    if (mList)
        return;
    mList = KXMainActionServices::volumesController().arrayController();
    if (!mList)
        return;
    // The "isOffline" entry must stand at LightColumn, since the model turns that column's value
    // into the light. The table owns the model.
    mTable->setModel(new KXVolumesTableModel(*mList,
                                             // A blank title: the themed header shows "Title" for none.
                                             {{QStringLiteral(" "), QStringLiteral("isOffline")},
                                              {QStringLiteral("Name"), QStringLiteral("label")},
                                              {QStringLiteral("Mount Point"), QStringLiteral("mountPath")},
                                              {QStringLiteral("Capacity"), QStringLiteral("totalCapacityString")},
                                              {QStringLiteral("Status"), QStringLiteral("onlineOfflineString")}},
                                             mTable));
    mTable->setIconSize(QSize(12, 12));
    // The header has no sections before the model is set, so the column can be sized only from
    // here on. Its 24 pixels leave room around the 12-pixel light.
    mTable->horizontalHeader()->setSectionResizeMode(LightColumn, QHeaderView::Fixed);
    mTable->horizontalHeader()->resizeSection(LightColumn, 24);
    mLink = std::make_unique<KXVolumesSelectionLink>(mTable, *mList);
    KIMarbelizer::marbelizeTableView(mTable.data());
    mPlaceholder = std::make_shared<KXEmptyViewPlaceholderController>(mTable, kxListObject(mList), kxNoVolumeImage(),
                                                                      QString(), QString());
}

// ---- collection item

void KXVolumesCollectionViewItem::setIconProvider(IconProvider provider)
{
    // Serves all items. An icon an item has already fetched stays until the item is given a volume
    // again.
    kxVolumeIconProvider() = std::move(provider);
}

void KXVolumesCollectionViewItem::setRepresentedObject(const QVariant& object)
{
    mRepresented = object;
    // Setting a volume, even the same one, drops the cached icon, so the next volumeIcon() asks
    // afresh.
    if (kpObjectFromValue<KXVolume>(object)) {
        mIcon = QIcon();
        mHasIcon = false;
    }
}

// Fetches the icon on first use, from the provider if one is set, else from the volume's
// "volumeIcon" key. If neither gives one, the empty icon is cached just the same. Without a volume
// nothing is marked as fetched.
QIcon KXVolumesCollectionViewItem::volumeIcon()
{
    if (!mHasIcon) {
        const KXVolumeRef volume = kpObjectFromValue<KXVolume>(mRepresented);
        if (!volume)
            return mIcon;
        QVariant icon;
        // The key comes with the volume controller's interface half.
        if (kxVolumeIconProvider())
            mIcon = kxVolumeIconProvider()(volume);
        else if (KPKeyExtensions::valueForKey(*volume, QStringLiteral("volumeIcon"), icon))
            mIcon = icon.value<QIcon>();
        mHasIcon = true;
    }
    return mIcon;
}

QString KXVolumesCollectionViewItem::title() const
{
    const KXVolumeRef volume = kpObjectFromValue<KXVolume>(mRepresented);
    return volume ? volume->label() : QString();
}

QString KXVolumesCollectionViewItem::usage() const
{
    const KXVolumeRef volume = kpObjectFromValue<KXVolume>(mRepresented);
    if (!volume)
        return QString();
    // Both texts are filled in with one call, so a percent sign in the first is not taken for a
    // place marker.
    return QStringLiteral("%1 free of %2").arg(volume->freeCapacityString(), volume->totalCapacityString());
}

// ---- prototype view

void KXVolumesPrototypeView::setSelected(bool selected)
{
    mSelected = selected;
    update();
}

void KXVolumesPrototypeView::drawSelectionFrame(QPainter& painter, const QRectF& bounds)
{
    // The half-pixel shift puts the one-pixel line on pixel centres, which keeps its straight
    // sides sharp. A cell of 120 by 110 at the origin gives a frame of 116 by 106 starting at 2.5,
    // 2.5.
    const QRectF frame = bounds.adjusted(2.0, 2.0, -2.0, -2.0).translated(0.5, 0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 4.0, 4.0);
    // The delegate passes in the view's own painter, so its pen, brush and hints have to be
    // restored.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.99f, 0.99f, 0.99f, 1.0f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void KXVolumesPrototypeView::paintEvent(QPaintEvent*)
{
    if (!mSelected)
        return;
    QPainter painter(this);
    drawSelectionFrame(painter, rect());
}

// ---- collection

void KXVolumesCollectionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The volume is taken from the list by row, not from the model's data. A row past the end of
    // the list gives an empty value, and with it no title or usage text.
    const QVariantList volumes = mList ? mList->arrangedObjects() : QVariantList();
    // The one item is refilled for each cell, so nothing from a cell outlasts its painting and the
    // icon is asked for on each repaint.
    mItem.setRepresentedObject(index.row() < volumes.size() ? volumes[index.row()] : QVariant());
    mItem.setSelected(option.state & QStyle::State_Selected);
    const QRect cell = option.rect;
    const QRect iconRect(cell.x() + (cell.width() - 64) / 2, cell.y() + 6, 64, 64);
    mItem.volumeIcon().paint(painter, iconRect);
    painter->save();
    painter->setPen(QColor(230, 230, 230));
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    // In a 120-pixel cell the icon starts at x 28 and covers y 6 to 69, the title y 73 to 86 and
    // the usage y 87 to 98. Cutting a long label in the middle keeps both its ends readable.
    painter->drawText(QRect(cell.x() + 2, iconRect.bottom() + 4, cell.width() - 4, 14), Qt::AlignCenter,
                      painter->fontMetrics().elidedText(mItem.title(), Qt::ElideMiddle, cell.width() - 4));
    painter->setPen(QColor(160, 160, 160));
    font.setPixelSize(9);
    painter->setFont(font);
    painter->drawText(QRect(cell.x() + 2, iconRect.bottom() + 18, cell.width() - 4, 12), Qt::AlignCenter,
                      painter->fontMetrics().elidedText(mItem.usage(), Qt::ElideRight, cell.width() - 4));
    painter->restore();
    // Drawn last, so that the frame lies over the icon and the texts.
    if (mItem.isSelected())
        KXVolumesPrototypeView::drawSelectionFrame(*painter, cell);
}

QSize KXVolumesCollectionItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Tall enough for what paint() lays out, which ends 99 pixels down. The size is the same for
    // every row, as setUniformItemSizes() requires.
    return QSize(120, 110);
}

KXVolumesCollectionViewController::KXVolumesCollectionViewController()
{
    mCollection = new QListView;
    mCollection->setViewMode(QListView::IconMode);
    mCollection->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag the icons about.
    mCollection->setMovement(QListView::Static);
    mCollection->setSelectionMode(QAbstractItemView::SingleSelection);
    mCollection->setSpacing(4);
    mCollection->setUniformItemSizes(true);
    mDelegate = new KXVolumesCollectionItemDelegate(mCollection);
    mCollection->setItemDelegate(mDelegate);
    setView(kxFillingView(mCollection));
}

KXVolumesCollectionViewController::~KXVolumesCollectionViewController()
{
    mLink.reset();
    mPlaceholder.reset();
}

void KXVolumesCollectionViewController::awakeFromNib()
{
    if (mList)
        return;
    mList = KXMainActionServices::volumesController().arrayController();
    if (!mList)
        return;
    // Given before the model, so that the delegate has its volumes by the first paint. It must be
    // the same list the model stands on, since rows of one are used as positions in the other.
    mDelegate->setList(mList);
    mCollection->setModel(new KPArrayModel(*mList, {{QString(), QStringLiteral("label")}}, mCollection));
    mLink = std::make_unique<KXVolumesSelectionLink>(mCollection, *mList);
    mPlaceholder = std::make_shared<KXEmptyViewPlaceholderController>(mCollection, kxListObject(mList), kxNoVolumeImage(),
                                                                      QString(), QString());
    // Both background colours are the theme's content background.
    const QColor background = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    QPalette palette = mCollection->palette();
    // If the theme gives no valid colour, a dark grey takes its place.
    palette.setColor(QPalette::Base, background.isValid() ? background : QColor(38, 38, 38));
    // Reads the base colour just set, so the fallback applies to both roles.
    palette.setColor(QPalette::AlternateBase, palette.color(QPalette::Base));
    mCollection->setPalette(palette);
}
