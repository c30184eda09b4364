/*
 * Draws a table with an optional hint picture over its rows and a text cell with free room above
 * its text, and finds the icon of a path's volume. The table paints its rows first and lays the
 * picture on top; the cell delegate hands a lowered frame to the inherited drawing.
 */
#include "app/wizards/KXDestinationPathViews.h"

#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPKeyExtensions.h"

#include <QPainter>

namespace {
constexpr int kKXCellTopRoom = 16;
} // namespace

KXDestinationPathsTableView::KXDestinationPathsTableView(QWidget* parent) : QTableView(parent) {}

void KXDestinationPathsTableView::setShowHint(bool show)
{
    if (mShowHint == show)
        return;
    mShowHint = show;
    viewport()->update();
}

QPixmap KXDestinationPathsTableView::hintImage()
{
    // Loaded at the first call and shared from then on: a QPixmap needs a running QGuiApplication,
    // so it can't be built during static initialisation.
    static const QPixmap image(QStringLiteral(":/shell/images/clickhere_copydestination.png"));
    return image;
}

void KXDestinationPathsTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!mShowHint)
        return;
    const QPixmap image = hintImage();
    if (image.isNull())
        return;
    QPainter painter(viewport());
    painter.setOpacity(0.8);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Qt's coordinates already run downward: the image stands upright at the bottom edge of
    // the rows' area.
    const qreal y = viewport()->height() - image.height() / image.devicePixelRatio() - 2.0;
    // The painter works in logical units, hence the division by the pixel ratio: a viewport 300
    // high and an image of 120 pixels at ratio 2 give y = 300 - 60 - 2 = 238.
    painter.drawPixmap(QPointF(5.0, y), image);
}

QRect KXDestinationPathsTextField::textFrame(const QRect& cellFrame)
{
    // The bottom edge stays: a cell at y 0 with height 40 becomes y 16 with height 24.
    return cellFrame.adjusted(0, kKXCellTopRoom, 0, 0);
}

void KXDestinationPathsTextField::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem moved = option;
    moved.rect = textFrame(option.rect);
    QStyledItemDelegate::paint(painter, moved, index);
}

QIcon KXThumbnail::volumeIcon(const KXDestinationPathRef& path)
{
    const KXVolumeRef volume = path ? path->volumeInfo() : nullptr;
    if (!volume)
        return {};
    // The volume tracking's icon when it has added its key, else the model's own.
    QVariant icon;
    if (KPKeyExtensions::valueForKey(*volume, QStringLiteral("volumeIcon"), icon) && !icon.value<QIcon>().isNull())
        return icon.value<QIcon>();
    return XMThumbnail::loadIcon(volume);
}
