#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

// The item role holding an entry's two-line title (a KPAttributedString).
inline constexpr int KXInputDeviceAttributedTitleRole = Qt::UserRole + 1;

// Draws an item's two-line title where it has one, else the plain title.
class KXInputDeviceItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The input-device pop-up: its list and the closed button show the two-line titles.
class KXInputDevicePopUpButton : public QComboBox
{
public:
    explicit KXInputDevicePopUpButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
