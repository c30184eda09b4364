/*
 * Shows combo box items with attributed text, kept per item under a custom role beside the plain
 * title. The delegate paints and measures the rows of the open list, while the button's own
 * paintEvent and sizeHint do the same for the closed field. Both look up the role first and fall
 * back to the stock Qt behaviour when it holds no attributed title, so plain items and separators
 * keep their normal look.
 */
#include "platform/ui/KPPopUpButton.h"

#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPTextDrawing.h"

#include <QPainter>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// The exact type check matters because value() on an absent role would yield a default-constructed
// title, and plain items would then be drawn blank.
std::optional<KPAttributedString> kpAttributedTitle(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<KPAttributedString>())
        return std::nullopt;
    return value.value<KPAttributedString>();
}
} // namespace

void KPPopUpButtonItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<KPAttributedString> title = kpAttributedTitle(index.data(KPPopUpButtonAttributedTitleRole));
    if (!title) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text emptied, the style paints the background and selection without a plain title
    // under the attributed one.
    plain.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
    painter->save();
    KPTextDrawing::draw(*painter, *title, QRectF(option.rect));
    painter->restore();
}

QSize KPPopUpButtonItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<KPAttributedString> title = kpAttributedTitle(index.data(KPPopUpButtonAttributedTitleRole));
    if (!title)
        return QStyledItemDelegate::sizeHint(option, index);
    const QSizeF size = KPTextDrawing::size(*title);
    // Fractions round up so the text isn't cut, and 8 pixels are added in width: 50.2 by 14.5
    // becomes 59 by 15.
    return QSize(int(std::ceil(size.width())) + 8, int(std::ceil(size.height())));
}

KPPopUpButton::KPPopUpButton(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new KPPopUpButtonItemDelegate(this));
}

void KPPopUpButton::addItemWithTitle(const QString& title, const KPAttributedString& attributedTitle,
                                     const QVariant& representedObject)
{
    addItem(title);
    const int index = count() - 1;
    setItemData(index, QVariant::fromValue(attributedTitle), KPPopUpButtonAttributedTitleRole);
    setItemData(index, representedObject, KPPopUpButtonRepresentedObjectRole);
}

void KPPopUpButton::addSeparator()
{
    insertSeparator(count());
}

void KPPopUpButton::setAttributedTitle(int index, const KPAttributedString& attributedTitle)
{
    setItemData(index, QVariant::fromValue(attributedTitle), KPPopUpButtonAttributedTitleRole);
    update();
}

QSize KPPopUpButton::sizeHint() const
{
    QSize size = QComboBox::sizeHint();
    // The height can grow but not shrink: a 20.3 high title needs 21 + 6 = 27, which replaces a
    // base height of 25 but not one of 30.
    if (const auto title = kpAttributedTitle(currentData(KPPopUpButtonAttributedTitleRole)))
        size.setHeight(std::max(size.height(), int(std::ceil(KPTextDrawing::size(*title).height())) + 6));
    return size;
}

void KPPopUpButton::paintEvent(QPaintEvent* event)
{
    const std::optional<KPAttributedString> title = kpAttributedTitle(currentData(KPPopUpButtonAttributedTitleRole));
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
    // Clipping to the edit field keeps a long title off the arrow.
    painter.setClipRect(field);
    KPTextDrawing::draw(painter, *title, QRectF(field));
}
