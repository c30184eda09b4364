#pragma once

#include "platform/ui/KPResponder.h"

#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <memory>

class KPTimer;
class QAction;
class QMenu;

// Where one menu item of a menu button sent its action before the button took it over: a fixed
// target (none: the responder chain) and the action.
struct KIMenuButtonTarget
{
    KPResponder* target = nullptr;
    QString selector;
};
Q_DECLARE_METATYPE(KIMenuButtonTarget)

// A push button carrying a menu of KPActions. A click shorter than 0.33 s performs the item
// chosen last (the button's title); holding the press for 0.33 s pops the menu up 6 points
// below the button, and the item chosen there is performed and becomes the current one, its
// index kept in the user defaults under autosaveName(). The hold runs on the clock (KPTimer),
// so it fires in modal loops too.
class KIMenuButton : public QPushButton
{
public:
    static constexpr double kHoldInterval = 0.33;

    explicit KIMenuButton(QWidget* parent = nullptr);
    ~KIMenuButton() override;

    // The class name in the default autosave name; a subclass answers its own.
    virtual QString className() const { return QStringLiteral("KIMenuButton"); }

    QMenu* buttonMenu() const { return mMenu; }
    // The menu is not owned; its items are KPActions (or plain actions, triggered as they are).
    void setButtonMenu(QMenu* menu) { mMenu = menu; }
    // Raises KPInvalidArgumentException without a menu or with an empty one. Takes the arrow
    // image, the autosave name (the default when none is set), the stored item, and points the
    // items with an action at the button.
    void awakeFromNib();
    void reconfigureMenuItems();
    // "<class name>-<MD5 of the items' titles one after another>".
    QString defaultAutosaveName() const;
    QString autosaveName() const { return mAutosaveName; }
    void setAutosaveName(const QString& name) { mAutosaveName = name; }
    QAction* currentActiveItem() const { return mCurrentActiveItem; }
    void setCurrentActiveItem(QAction* item);
    // A menu item as sender becomes the current item and its index is stored; then the current
    // item's own action is performed with the button as sender.
    void dispatchClick(QObject* sender);
    // The first item whose shortcut key and exact modifiers are the event's: performed, true.
    bool performKeyEquivalent(const QKeyEvent* event);

    const std::shared_ptr<KPTimer>& timer() const { return mTimer; }
    // Pops the menu up below the button (global position), ends the hold and the highlight.
    void displayMenu();
    // Where the menu was last popped up, in global coordinates.
    QPoint menuLocation() const { return mMenuLocation; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QMenu> mMenu;
    std::shared_ptr<KPTimer> mTimer;
    QString mAutosaveName;
    QPointer<QAction> mCurrentActiveItem;
    QPoint mMenuLocation;
    KPResponder mResponder;
};

// A button that shows a darkened recessed background ("tb_bg.png", broad "tb_bg_b.png") under
// its own drawing while selected.
class KIRecessedButton : public QPushButton
{
public:
    explicit KIRecessedButton(QWidget* parent = nullptr);
    bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    bool isBroad() const { return mBroad; }
    void setBroad(bool broad) { mBroad = broad; }
    QColor textColor() const;
    void setTextColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mSelected = false;
    bool mBroad = false;
};

// A box with a fixed grey gradient from white 0.429 at the top to 0.211, a light line along its
// top edge and a dark one a point above its bottom edge.
class KIGrayGradientBox : public QWidget
{
public:
    explicit KIGrayGradientBox(QWidget* parent = nullptr);
    QColor startingColor() const { return mStartingColor; }
    QColor endingColor() const { return mEndingColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mStartingColor;
    QColor mEndingColor;
};
