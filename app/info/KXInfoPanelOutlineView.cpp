/*
 * Draws an outline in layers: row backgrounds, then the tree's own rows with a rounded selection,
 * then separator bars that stay pinned at the viewport's top while their rows scroll away.
 * separatorIndexes() resolves the separator objects to model indexes and keeps them until the
 * model, the expansion state or the separators change; separatorBars() turns them into rectangles
 * afresh for each paint. Colours and bar titles come from mDelegate; without one, the backgrounds
 * are left out and the titles are empty.
 */
#include "app/info/KXInfoPanelOutlineView.h"

#include "app/info/KXInfoPanelCells.h"
#include "logging/KULogger.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPFonts.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor kxCalibratedGrey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

} // namespace

KXInfoPanelOutlineView::KXInfoPanelOutlineView(QWidget* parent) : QTreeView(parent)
{
    // The rows' backgrounds come from the delegate, the selection from drawRow's highlight.
    viewport()->setAutoFillBackground(false);
    setAlternatingRowColors(false);
    setFrameShape(QFrame::NoFrame);
    // A pinned bar is pushed up pixel by pixel.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette colours = palette();
    // Qt's own selection fill would otherwise cover the rounded highlight, which drawRow() paints
    // before the base class draws the row.
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(colours);
    // indexBelow() steps over the children of collapsed groups, so a separator that could not be
    // found before may be found after an expansion, and the reverse.
    connect(this, &QTreeView::expanded, this, [this] { forgetSeparatorIndexes(); });
    connect(this, &QTreeView::collapsed, this, [this] { forgetSeparatorIndexes(); });
}

KXInfoPanelOutlineView::~KXInfoPanelOutlineView() = default;

void KXInfoPanelOutlineView::setBezelMode(qint32 mode)
{
    // The assignment runs inside changeValueForKey(), under the same key that valueForKey()
    // answers.
    changeValueForKey(QStringLiteral("bezelMode"), [&] { mBezelMode = mode; });
    viewport()->update();
}

void KXInfoPanelOutlineView::setSeparators(const QVariantList& separators)
{
    mSeparators = separators;
    // Kept apart from the list itself so that an empty list counts as set: paintEvent() then draws
    // no bars but does not log either.
    mSeparatorsSet = true;
    forgetSeparatorIndexes();
    viewport()->update();
}

QVariant KXInfoPanelOutlineView::valueForKey(const QString& key) const
{
    if (key == QLatin1String("bezelMode"))
        return mBezelMode;
    return KPObject::valueForKey(key);
}

// Finds the row that shows a separator, walking the rows reachable without opening collapsed
// groups. The item role is tried on all of them before the represented object role, so an item
// match further down wins over a represented object match higher up. Without a match the index is
// invalid.
QModelIndex KXInfoPanelOutlineView::indexForSeparator(const QVariant& separator) const
{
    if (!model())
        return {};
    for (int role : {KXInfoPanelItemRole, KXInfoPanelRepresentedObjectRole}) {
        for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index)) {
            if (KPArrayController::sameObject(index.data(role), separator))
                return index;
        }
    }
    return {};
}

// Works out where the bars go, from the last to the first, so that each can be pushed up by the
// one after it; the rows must be given from top to bottom. With the top at 0 and bars 24 high,
// rows at -50 and 10 give bars at -14 and 10: the first would be pinned at 0 but has to end where
// the second begins.
QList<QRectF> KXInfoPanelOutlineView::separatorBarRects(const QList<QRectF>& rowRects, double visibleTop)
{
    QList<QRectF> bars = rowRects;
    double limit = 1000000;
    for (qsizetype i = bars.size() - 1; i >= 0; --i) {
        QRectF& bar = bars[i];
        const double height = bar.height();
        // A bar whose row has not passed the top stays on its row; only the others are pinned and
        // can then be pushed.
        if (visibleTop > bar.y()) {
            bar.moveTop(visibleTop);
            if (bar.y() + height > limit)
                bar.moveTop(limit - height);
        }
        limit = bar.y();
    }
    return bars;
}

void KXInfoPanelOutlineView::setModel(QAbstractItemModel* newModel)
{
    // The old model has to be let go before the base call, after which model() returns the new
    // one. The connections made below use the viewport as their receiver, so this removes them
    // without touching those the base class makes to the view.
    if (model())
        disconnect(model(), nullptr, viewport(), nullptr);
    QTreeView::setModel(newModel);
    forgetSeparatorIndexes();
    if (!newModel)
        return;
    const auto forget = [this] { forgetSeparatorIndexes(); };
    connect(newModel, &QAbstractItemModel::modelReset, viewport(), forget);
    connect(newModel, &QAbstractItemModel::layoutChanged, viewport(), forget);
    connect(newModel, &QAbstractItemModel::rowsInserted, viewport(), forget);
    connect(newModel, &QAbstractItemModel::rowsRemoved, viewport(), forget);
    // Changed data matters as well as moved rows, since the lookup compares values stored under
    // the item roles.
    connect(newModel, &QAbstractItemModel::dataChanged, viewport(), forget);
}

const QList<QPersistentModelIndex>& KXInfoPanelOutlineView::separatorIndexes() const
{
    if (!mSeparatorIndexesValid) {
        mSeparatorIndexes.clear();
        // A separator without a row still gets an entry, an invalid index, so that positions here
        // match those in mSeparators. separatorBars() pairs the two lists by position.
        for (const QVariant& separator : mSeparators)
            mSeparatorIndexes.append(QPersistentModelIndex(indexForSeparator(separator)));
        mSeparatorIndexesValid = true;
    }
    return mSeparatorIndexes;
}

QList<KXInfoPanelOutlineView::SeparatorBar> KXInfoPanelOutlineView::separatorBars() const
{
    QList<SeparatorBar> bars;
    QList<QRectF> rows;
    const QList<QPersistentModelIndex>& indexes = separatorIndexes();
    for (qsizetype i = 0; i < mSeparators.size() && i < indexes.size(); ++i) {
        const QVariant& separator = mSeparators[i];
        const QModelIndex index = indexes[i];
        if (!index.isValid())
            continue;
        QRect row = visualRect(index);
        // A row inside a collapsed group has no place.
        if (row.isEmpty())
            continue;
        // The left edge goes first: setLeft() also changes the width of a QRect, so the full width
        // has to be set afterwards.
        row.setLeft(0);
        row.setWidth(viewport()->width());
        bars.append({separator, QRectF(row), QRectF()});
        rows.append(QRectF(row));
    }
    // In viewport coordinates the visible top is y 0.
    const QList<QRectF> placed = separatorBarRects(rows, 0);
    // bars and rows were appended to together, so the same position means the same separator.
    // Skipped separators are in neither list.
    for (qsizetype i = 0; i < bars.size(); ++i)
        bars[i].barRect = placed[i];
    return bars;
}

// Returns the rows that touch the rectangle, each with its number counted from the top of the
// outline and not from the rectangle, so a row keeps its number while scrolling. With rows 20 high
// and a rectangle from y 30 to 60, these are rows 1 and 2.
QList<QPair<QModelIndex, int>> KXInfoPanelOutlineView::rowsInRect(const QRectF& rect) const
{
    QList<QPair<QModelIndex, int>> rows;
    if (!model())
        return rows;
    int number = 0;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index), ++number) {
        const QRect row = visualRect(index);
        if (row.bottom() < rect.top())
            continue;
        // Rows come in display order, so the first one below the rectangle ends the search.
        if (row.top() >= rect.bottom())
            break;
        rows.append({index, number});
    }
    return rows;
}

void KXInfoPanelOutlineView::drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, color);
}

void KXInfoPanelOutlineView::drawBackgroundInClipRect(QPainter& painter, const QRectF& clipRect)
{
    painter.save();
    // The overall colour goes down first and the row colours over it.
    if (mDelegate)
        painter.fillRect(clipRect, mDelegate->outlineViewBackgroundColor(this));
    double bottom = 0;
    for (const auto& [index, number] : rowsInRect(clipRect)) {
        QRectF row = visualRect(index);
        // visualRect() leaves out the indentation, so the row is widened to colour the full width
        // of the viewport.
        row.setLeft(0);
        row.setWidth(viewport()->width());
        bottom = row.y() + row.height();
        if (mDelegate)
            drawRowInRect(painter, row, mDelegate->outlineViewColorOfRowByItem(this, index, number));
    }
    const double clipBottom = clipRect.y() + clipRect.height();
    if (clipBottom > bottom && mDelegate) {
        // The rows end above the clip's bottom, or none is shown: the rest gets the empty colour.
        const double top = std::max(bottom, clipRect.y());
        // An invalid index stands for no item when the delegate is asked for this colour. If the
        // clip runs from y 40 to 140 and the last row ends at 90, the strip covers 90 to 140.
        drawRowInRect(painter, QRectF(clipRect.x(), top, clipRect.width(), clipBottom - top),
                      mDelegate->outlineViewColorOfRowByItem(this, QModelIndex(), 0));
    }
    painter.restore();
}

void KXInfoPanelOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent())) {
        // A rounded grey highlight inset 1 by 4 with a white outline (the fill covers the
        // stroke's inner half).
        const QRectF row = QRectF(0, option.rect.y(), viewport()->width(), option.rect.height()).adjusted(1, 4, -1, -4);
        QPainterPath path;
        path.addRoundedRect(row, 4, 4);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(Qt::white, 2));
        painter->drawPath(path);
        QLinearGradient gradient(row.topLeft(), row.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.667f, 0.667f, 0.667f));
        gradient.setColorAt(1, QColor::fromRgbF(0.333f, 0.333f, 0.333f));
        painter->fillPath(path, gradient);
        painter->restore();
    }
    // Drawn after the highlight, so the cells' text lies on top of it.
    QTreeView::drawRow(painter, option, index);
}

void KXInfoPanelOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // This painter lives in its own block because Qt allows one active painter per device, and
        // the base paintEvent() opens its own on the viewport.
        QPainter painter(viewport());
        drawBackgroundInClipRect(painter, QRectF(event->rect()));
    }
    {
        KXInfoPanelThemeScope theme;
        QTreeView::paintEvent(event);
    }
    if (!mSeparatorsSet) {
        KULogger::logMessage(QStringLiteral("No separators"), 1, QStringLiteral("info"), QStringLiteral("xandorack"));
        return;
    }
    // Opened after the rows are drawn, so that a pinned bar covers the rows scrolling beneath it.
    QPainter painter(viewport());
    for (const SeparatorBar& bar : separatorBars()) {
        const QString title = mDelegate ? mDelegate->outlineViewTitleForSeparator(this, bar.separator) : QString();
        drawSeparatorInRect(painter, bar.barRect, mBezelMode, title);
    }
}

void KXInfoPanelOutlineView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // A pinned bar stays where it is while the rows move: the whole viewport is drawn again.
    viewport()->update();
}

void KXInfoPanelOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    QWidget* focus = QApplication::focusWidget();
    // Focus on the viewport counts as the view's own. When no widget has focus the pointer is null
    // and the selection is cleared too.
    if (focus != this && focus != viewport())
        clearSelection();
}

void KXInfoPanelOutlineView::drawBackgroundInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode)
{
    // Modes other than 0 and 1 paint no background.
    if (bezelMode == 0) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, kxCalibratedGrey(0.399));
        gradient.setColorAt(1, kxCalibratedGrey(0.304));
        painter.fillRect(rect, gradient);
    } else if (bezelMode == 1) {
        painter.fillRect(rect, QColor::fromRgbF(0.844f, 0.845f, 0.844f));
    }
}

void KXInfoPanelOutlineView::drawLineInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode)
{
    painter.save();
    QPen pen = painter.pen();
    if (bezelMode == 0)
        pen.setColor(QColor::fromRgbF(0.385f, 0.494f, 0.692f));
    else if (bezelMode == 1)
        pen.setColor(QColor::fromRgbF(1.0f, 0.725f, 0.134f));
    pen.setWidthF(1);
    painter.setPen(pen);
    const double y = rect.y() + rect.height() - 3;
    painter.drawLine(QPointF(rect.x(), y), QPointF(rect.x() + rect.width(), y));
    painter.restore();
}

void KXInfoPanelOutlineView::drawShadowInRect(QPainter& painter, const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.5f));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    painter.fillRect(rect, gradient);
}

void KXInfoPanelOutlineView::drawText(QPainter& painter, const QString& text, const QRectF& rect, qint32)
{
    painter.save();
    painter.setFont(KPFonts::systemFont(14));
    painter.setPen(Qt::white);
    // The clamps keep a bar smaller than the insets from giving a rectangle of negative size.
    const QRectF textRect(rect.x() + 10, rect.y() + 6, std::max(0.0, rect.width() - 10), std::max(0.0, rect.height() - 6));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

void KXInfoPanelOutlineView::drawSeparatorInRect(QPainter& painter, const QRectF& rect, qint32 bezelMode, const QString& text)
{
    // The bottom 3 pixels are left to the shadow: a bar 24 high has its background from 0 to 21
    // and its shadow from 21 to 24, where the rows below show through the fading black.
    drawBackgroundInRect(painter, QRectF(rect.x(), rect.y(), rect.width(), rect.height() - 3), bezelMode);
    drawShadowInRect(painter, QRectF(rect.x(), rect.y() + rect.height() - 3, rect.width(), 3));
    drawText(painter, text, rect, bezelMode);
}
