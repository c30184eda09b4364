/*
 * Draws the grade bin outline and starts its drags. A private delegate spaces the rows and removes
 * their highlight, and the hint is painted over the finished tree. A drag collects the selected
 * rows, asks the model for their data, then takes its picture from a single grade's thumbnail or
 * from the rows as the delegate paints them.
 */
#include "app/browser/KXGradeBinOutlineView.h"

#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPSystemColors.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/media/ui/KXPoster.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Rows with the outline's 2 points between them, drawn without a selection highlight.
class KXGradeBinOutlineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // QTreeView has no row spacing of its own, so the gap is added to the height: a row of 18
    // becomes 20.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return QSize(size.width(), size.height() + int(KXGradeBinOutlineView::intercellSpacing().height()));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Works on a copy because the option is const; with both flags cleared the style draws a
        // selected row like any other.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

} // namespace

KXGradeBinOutlineView::KXGradeBinOutlineView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("KXGradeBinOutlineView"));
    setHeaderHidden(true);
    setItemDelegate(new KXGradeBinOutlineDelegate(this));
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, KPSystemColors::darkGrayColor());
    palette.setColor(QPalette::Window, KPSystemColors::darkGrayColor());
    setPalette(palette);
}

void KXGradeBinOutlineView::setShowHint(bool showHint)
{
    if (mShowHint == showHint)
        return;
    mShowHint = showHint;
    viewport()->update();
}

QImage KXGradeBinOutlineView::hintImage()
{
    static const QImage image(QStringLiteral(":/shell/images/draghere_creategrades.png"));
    return image;
}

QRectF KXGradeBinOutlineView::hintRect() const
{
    const QImage image = hintImage();
    // The top is the viewport height less the image height: 300 and 60 give y 240. An image taller
    // than the viewport starts above it and loses its top.
    return QRectF(QPointF(kHintX, viewport()->height() - image.height()), QSizeF(image.size()));
}

void KXGradeBinOutlineView::paintEvent(QPaintEvent* event)
{
    // The tree paints first, otherwise its rows would cover the hint.
    QTreeView::paintEvent(event);
    if (!mShowHint)
        return;
    const QImage image = hintImage();
    if (image.isNull())
        return;
    QPainter painter(viewport());
    painter.setOpacity(kHintFraction);
    painter.drawImage(hintRect(), image);
}

QImage KXGradeBinOutlineView::dragImageForRows(const QModelIndexList& rows) const
{
    // With another kind of model the cast gives null and the row picture is used.
    const auto* tree = dynamic_cast<const KPTreeModel*>(model());
    if (rows.size() == 1 && tree) {
        const KPTreeNode* node = tree->nodeForIndex(rows.first());
        const auto grade = node ? kpObjectFromValue<KXGradeOutlinePlaceholder>(node->representedObject()) : nullptr;
        const QImage thumbnail = grade ? grade->thumbnail().image() : QImage();
        // Integer halves: 161 by 90 becomes 80 by 45.
        if (!thumbnail.isNull())
            return thumbnail.scaled(thumbnail.width() / 2, thumbnail.height() / 2, Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    }
    return standardDragImage(rows);
}

QImage KXGradeBinOutlineView::standardDragImage(const QModelIndexList& rows) const
{
    QRect bounds;
    // Rows that are not laid out, such as those under a collapsed parent, have an empty rectangle
    // and add nothing.
    for (const QModelIndex& index : rows)
        bounds |= visualRect(index);
    // Clipping to the viewport keeps a long selection from making a huge image; a selection wholly
    // scrolled away leaves no picture.
    bounds &= viewport()->rect();
    if (bounds.isEmpty())
        return QImage();
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QModelIndex& index : rows) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Moves the row from viewport to image coordinates: with bounds starting at y 40, a row at
        // y 60 is painted at 20.
        option.rect = visualRect(index).translated(-bounds.topLeft());
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    return image;
}

void KXGradeBinOutlineView::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList rows;
    // The selection holds an index for each column, so keeping column 0 counts a row once.
    for (const QModelIndex& index : selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index);
    }
    QMimeData* data = rows.isEmpty() || !model() ? nullptr : model()->mimeData(rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QImage image = dragImageForRows(rows);
    if (!image.isNull())
        drag->setPixmap(QPixmap::fromImage(image));
    // Copy is the default action. The result is ignored, so unlike the base class this removes no
    // rows after a move.
    drag->exec(supportedActions, Qt::CopyAction);
}
