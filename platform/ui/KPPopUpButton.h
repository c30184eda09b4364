#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

class KPAttributedString;

// The item role holding an item's attributed title (a KPAttributedString).
inline constexpr int KPPopUpButtonAttributedTitleRole = Qt::UserRole + 1;
// The item role holding an item's represented object.
inline constexpr int KPPopUpButtonRepresentedObjectRole = Qt::UserRole + 2;

// Draws an item's attributed title where it has one (through KPTextDrawing), else the plain one.
class KPPopUpButtonItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A pop-up button whose items carry a title, an attributed title and a represented object,
// with separators between them. The list and the closed button draw the attributed titles.
class KPPopUpButton : public QComboBox
{
public:
    explicit KPPopUpButton(QWidget* parent = nullptr);

    void addItemWithTitle(const QString& title, const KPAttributedString& attributedTitle,
                          const QVariant& representedObject = QVariant());
    void addSeparator();
    void setAttributedTitle(int index, const KPAttributedString& attributedTitle);
    QVariant representedObject(int index) const { return itemData(index, KPPopUpButtonRepresentedObjectRole); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
