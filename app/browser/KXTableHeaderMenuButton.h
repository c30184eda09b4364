#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <memory>

class KXTableHeaderMenuSource;
class QAction;
class QMenu;

// The layout button of the browser's toolbar: a transparent pull-down button whose menu is a
// copy of a table's header menu (the same items, so they keep their actions) with one extra,
// hidden item at the top that gives the button its title: the active layout's title, or
// "Custom Layout" in white italics when no layout is active. It follows the controller's menu
// rebuilds and its active layout item.
class KXTableHeaderMenuButton : public QPushButton
{
public:
    explicit KXTableHeaderMenuButton(QWidget* parent = nullptr);
    ~KXTableHeaderMenuButton() override;

    std::shared_ptr<KXTableHeaderMenuSource> referencedTableHeaderMenuController() const { return mController; }
    // Stops following the previous controller, copies the new one's menu (none without one) and
    // follows it from now on.
    void setReferencedTableHeaderMenuController(std::shared_ptr<KXTableHeaderMenuSource> controller);
    QAction* activeLayoutMenuItem() const { return mActiveLayoutMenuItem; }

    void tableHeaderMenuDidChange(const KPNotification& notification);
    void updateActiveLayoutWithActiveLayoutMenuItem(QAction* item);

    // The button's title drawn: the top item's title, else the attributed one.
    bool showsAttributedTitle() const { return !mAttributedTitle.isEmpty(); }
    QString attributedTitle() const { return mAttributedTitle; }
    QFont attributedTitleFont() const { return mAttributedTitleFont; }
    QColor attributedTitleColor() const { return mAttributedTitleColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeCopyOfMenu(const QMenu* menu);

    std::shared_ptr<KXTableHeaderMenuSource> mController;
    std::unique_ptr<QMenu> mMenu;
    QPointer<QAction> mActiveLayoutMenuItem;
    QString mAttributedTitle;
    QFont mAttributedTitleFont;
    QColor mAttributedTitleColor;
    KPNotificationObservation mMenuObservation;
    KPKeyValueObservation mActiveItemObservation;
};
