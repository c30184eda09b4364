/*
 * Draws a combo box whose entries can carry attributed titles, both in the open list and in the
 * closed button. The title is read from a data role of the item; where it is absent, painting and
 * measuring fall back to Qt's own. Otherwise the style draws the control with its text cleared and
 * the title is painted on top.
 */
#include "app/ingest/KXInputDevicePopUpButton.h"

#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPTextDrawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <QStylePainter>

namespace {
// The exact type is compared as well, because canConvert alone would also accept values that are
// merely convertible.
std::optional<KPAttributedString> kxAttributedTitle(const QVariant& value)
{
    if (!value.canConvert<KPAttributedString>() || value.userType() != qMetaTypeId<KPAttributedString>())
        return std::nullopt;
    return value.value<KPAttributedString>();
}
} // namespace

void KXInputDeviceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<KPAttributedString> title = kxAttributedTitle(index.data(KXInputDeviceAttributedTitleRole));
    if (!title) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text left in, the plain title would show beneath the attributed one; the style
    // still draws background and selection.
    plain.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
    painter->save();
    KPTextDrawing::draw(*painter, *title, QRectF(option.rect));
    painter->restore();
}

QSize KXInputDeviceItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<KPAttributedString> title = kxAttributedTitle(index.data(KXInputDeviceAttributedTitleRole));
    if (!title)
        return QStyledItemDelegate::sizeHint(option, index);
    // Adds 8 to the width only: a title 100 wide and 30 high asks for 108 by 30.
    return KPTextDrawing::size(*title).toSize() + QSize(8, 0);
}

KXInputDevicePopUpButton::KXInputDevicePopUpButton(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new KXInputDeviceItemDelegate(this));
}

QSize KXInputDevicePopUpButton::sizeHint() const
{
    QSize size = QComboBox::sizeHint();
    // The height grows but never shrinks: a title 30.2 high needs 31 + 6 = 37, which replaces a
    // combo height of 24 but not one of 40. The width stays Qt's.
    if (const auto title = kxAttributedTitle(currentData(KXInputDeviceAttributedTitleRole)))
        size.setHeight(std::max(size.height(), int(std::ceil(KPTextDrawing::size(*title).height())) + 6));
    return size;
}

void KXInputDevicePopUpButton::paintEvent(QPaintEvent* event)
{
    const std::optional<KPAttributedString> title = kxAttributedTitle(currentData(KXInputDeviceAttributedTitleRole));
    if (!title) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Clipping to the edit field keeps a long title from running over the arrow.
    painter.setClipRect(field);
    KPTextDrawing::draw(painter, *title, QRectF(field));
}
