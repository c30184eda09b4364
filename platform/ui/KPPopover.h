#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class KPPopover;
class KPViewController;
class QWidget;

class KPPopoverDelegate
{
public:
    virtual ~KPPopoverDelegate() = default;
    virtual void popoverDidClose(KPPopover& popover) = 0;
};

// A popover: a frameless popup window holding a view controller's view, shown against a
// rectangle of an anchor widget. A transient popover closes on a click outside it (Qt::Popup);
// either way the delegate hears once that it closed. The content view is handed back (without
// parent) when the popover closes, so its controller keeps it.
class KPPopover : public QObject
{
public:
    enum class Appearance { Minimal, HUD };
    enum class Behavior { ApplicationDefined, Transient, Semitransient };
    // The anchor's edge the popover opens at, in y-down widget terms.
    enum class Edge { Top, Bottom, Left, Right };

    KPPopover();
    ~KPPopover() override;

    Appearance appearance() const { return mAppearance; }
    void setAppearance(Appearance appearance) { mAppearance = appearance; }
    Behavior behavior() const { return mBehavior; }
    void setBehavior(Behavior behavior) { mBehavior = behavior; }
    KPPopoverDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPPopoverDelegate* delegate) { mDelegate = delegate; }
    KPViewController* contentViewController() const { return mContent; }
    void setContentViewController(KPViewController* controller);

    // Shows the popover next to rect (anchor coordinates) at the edge, centred along it.
    void showRelativeToRect(const QRect& rect, QWidget* anchor, Edge edge);
    void performClose();
    bool isShown() const;
    // The popup window; null until first shown.
    QWidget* window() const { return mWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void didClose();

    Appearance mAppearance = Appearance::Minimal;
    Behavior mBehavior = Behavior::ApplicationDefined;
    KPPopoverDelegate* mDelegate = nullptr;
    KPViewController* mContent = nullptr;
    QPointer<QWidget> mWindow;
    bool mShown = false;
};
