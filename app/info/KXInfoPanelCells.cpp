/*
 * Paints the cells of the information outlines by adjusting each cell's rectangle and letting Qt's
 * standard delegate draw into the result. Subclasses supply contentFrame() and, where they want
 * their own selection colour, highlightColor(); the base paint() feeds both into drawBase(). The
 * key, value and outline value cells also create a KXInfoPanelThemeScope before drawing, while the
 * master and button cells use the base paint() as it is.
 */
#include "app/info/KXInfoPanelCells.h"

#include "app/shell/KXControlColors.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

KXInfoPanelThemeScope::KXInfoPanelThemeScope()
{
    KXControlColors::setCurrentTheme(KXControlColors::KXControlThemeInformation);
}

KXInfoPanelThemeScope::~KXInfoPanelThemeScope()
{
    KXControlColors::setCurrentTheme(KXControlColors::KXControlThemeDefault);
}

void KXInfoPanelCell::drawBase(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const QRectF& frame) const
{
    // The option belongs to the caller and is const, so the frame and the palette are changed on a
    // copy.
    QStyleOptionViewItem moved(option);
    moved.rect = frame.toAlignedRect();
    const QColor highlight = highlightColor();
    if (highlight.isValid())
        moved.palette.setColor(QPalette::Highlight, highlight);
    // The qualified call reaches Qt's implementation directly; a plain paint() would dispatch to
    // the override again and recurse.
    QStyledItemDelegate::paint(painter, moved, index);
}

void KXInfoPanelCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawBase(painter, option, index, contentFrame(QRectF(option.rect)));
}

QRectF KXInfoPanelKeyBrowserCell::contentFrame(const QRectF& f) const
{
    // A cell at (0, 0) of 100 by 20 gives (3, 2, 97, 17): the right edge stays at 100 and one
    // pixel is left free below.
    return QRectF(f.x() + 3, f.y() + 2, f.width() - 3, f.height() - 3);
}

void KXInfoPanelKeyBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    KXInfoPanelThemeScope theme;
    KXInfoPanelCell::paint(painter, option, index);
}

QColor KXInfoPanelValueBrowserCell::highlightColor() const
{
    return QColor::fromRgbF(0.173f, 0.173f, 0.173f);
}

QRectF KXInfoPanelValueBrowserCell::contentFrame(const QRectF& f) const
{
    // For a 100 by 20 cell at the origin the content ends at x 95, inside the text box, whose
    // right edge is at 97.5.
    if (mSelectable)
        return QRectF(f.x() + 2, f.y() + 3, f.width() - 7, f.height() - 3);
    return QRectF(f.x() + 3, f.y() + 2, f.width() - 3, f.height() - 3);
}

QRectF KXInfoPanelValueBrowserCell::textBoxFrame(const QRectF& f)
{
    // The half-pixel offset centres the 1-wide outline on a pixel, so its straight edges stay
    // sharp under antialiasing.
    return QRectF(std::floor(f.x()) + 0.5, std::floor(f.y() + 1) + 0.5, std::floor(f.width() - 3), std::floor(f.height() - 3));
}

void KXInfoPanelValueBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    KXInfoPanelThemeScope theme;
    if (!mSelectable) {
        KXInfoPanelCell::paint(painter, option, index);
        return;
    }
    // The order matters: the fill goes under the content and the outline over it, so the base cell
    // cannot paint across the border. Each save and restore pair keeps antialiasing and the pen
    // out of the base cell's drawing.
    QPainterPath box;
    box.addRoundedRect(textBoxFrame(QRectF(option.rect)), 2, 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(box, QColor::fromRgbF(0.273f, 0.273f, 0.273f));
    painter->restore();
    KXInfoPanelCell::paint(painter, option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor::fromRgbF(0.61f, 0.61f, 0.61f), 1));
    painter->drawPath(box);
    painter->restore();
}

QColor KXInfoPanelMasterBrowserCell::highlightColor() const
{
    return QColor::fromRgbF(0.173f, 0.173f, 0.173f);
}

QRectF KXInfoPanelMasterBrowserCell::contentFrame(const QRectF& f) const
{
    return QRectF(f.x() + 3, f.y() + 1, f.width() - 3, f.height() - 1);
}

QColor KXInfoPanelOutlineValueTextFieldCell::highlightColor() const
{
    return QColor::fromRgbF(0.173f, 0.173f, 0.173f);
}

QRectF KXInfoPanelOutlineValueTextFieldCell::contentFrame(const QRectF& f) const
{
    return QRectF(f.x() + 2, f.y() + 3, f.width() - 6, f.height() - 3);
}

QRectF KXInfoPanelOutlineValueTextFieldCell::editingFrame(const QRectF& f)
{
    // Same left edge and width as contentFrame(), so the editor covers the same columns as the
    // text it replaces. A 100 by 20 cell gives (2, 2, 94, 13).
    return QRectF(f.x() + 2, f.y() + 2, f.width() - 6, f.height() - 7);
}

void KXInfoPanelOutlineValueTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    KXInfoPanelThemeScope theme;
    KXInfoPanelCell::paint(painter, option, index);
}

void KXInfoPanelOutlineValueTextFieldCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                                const QModelIndex& index) const
{
    QStyleOptionViewItem moved(option);
    // The base method places the editor from the option's rectangle, so moving the copy is enough.
    moved.rect = editingFrame(QRectF(option.rect)).toAlignedRect();
    QStyledItemDelegate::updateEditorGeometry(editor, moved, index);
}

QRectF KXInfoPanelValueButtonCell::contentFrame(const QRectF& f) const
{
    // The height grows by as much as the top is raised, so the bottom edge stays put: y 20 with
    // height 20 becomes y 12 with height 28, both ending at 40.
    return QRectF(f.x() - 2, f.y() - 8, f.width(), f.height() + 8);
}
