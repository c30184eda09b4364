#pragma once

#include "platform/ui/KPViewAnimation.h"
#include "platform/ui/KPViewController.h"
#include "platform/ui/KPWindowController.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QToolBar>
#include <memory>

class QAction;

// The user default naming the pane last switched to.
inline const QString KIPreferencesSelectedViewIdentifierKey = QStringLiteral("preferencesSelectedViewIdentifier");

// The base of a preferences window: a toolbar whose items select panes, each pane a view
// controller of its own class, made when chosen and dropped when another is chosen or the
// window closes. The window fits itself to the pane (at least minimumWindowWidth() wide, its
// top edge in place), follows the pane's later size changes and remembers the last pane in the
// user defaults.
//
// A subclass answers the hooks and registers the layout nibName(), which builds the window with
// a QToolBar of checkable actions in an exclusive group, each named (objectName) by its item
// identifier, and a content view without layout of its own whose top edge lies below the
// toolbar and whose bottom is the window's; the layout sets both outlets. Everything of the
// window above the content view is its chrome.
class KIPreferencesWindowController : public KPWindowController, public KPWindowDelegate
{
    KP_OBJECT(KIPreferencesWindowController)

public:
    KIPreferencesWindowController();
    ~KIPreferencesWindowController() override;

    // The hooks: toolbar item identifier → the class name (class registry) of its pane's view
    // controller; the pane shown when none is remembered; items removed from the toolbar that
    // can never be selected; the window layout's name; the minimum window width in points.
    virtual QMap<QString, QString> controllerIdentifiers() const { return {}; }
    virtual QString defaultIdentifier() const { return {}; }
    virtual QSet<QString> hiddenIdentifier() const { return {}; }
    virtual QString nibName() const { return {}; }
    virtual float minimumWindowWidth() const { return 510.0f; }
    QString windowNibName() const override { return nibName(); }

    // The outlets, set by the layout.
    QWidget* contentView() const { return mContentView; }
    void setContentView(QWidget* view) { mContentView = view; }
    QToolBar* toolbar() const { return mToolbar; }
    void setToolbar(QToolBar* toolbar) { mToolbar = toolbar; }

    KPViewController* currentViewController() const { return mCurrentViewController.get(); }
    QString currentSelectedToolbarIdentifier() const { return mCurrentSelectedToolbarIdentifier; }
    // The toolbar's checked item's identifier; empty for none.
    QString selectedToolbarItemIdentifier() const;

    // Shows the window, then the remembered pane (else the default one).
    void showWindow();
    void selectToolbarItem();
    void removeHiddenToolbarItems();
    // Ignored for the current and for hidden identifiers. Animated while the window is visible;
    // a hidden window is opened after the switch.
    void switchToViewWithIdentifier(const QString& identifier);
    void switchToSubviewWithControllerClass(const QString& className, bool animate);
    void adjustWindowFrameToContentViewAndAnimate(bool animate);
    // A frame change of the pane's view: the window follows without animation.
    void subviewFrameDidChange();

    // The running resize of the window; null when none runs.
    KPViewAnimation::Ref windowFrameAnimation() const;

    void windowWillClose(QWidget* window) override;

protected:
    // The layout's awakening: hidden items leave the toolbar, and the selected item becomes the
    // current identifier.
    void windowDidLoad() override;

private:
    class FrameObserver;
    QAction* toolbarItem(const QString& identifier) const;
    void setSelectedToolbarItemIdentifier(const QString& identifier);
    void observePaneFrame();
    void stopObservingPaneFrame();

    QPointer<QWidget> mContentView;
    QPointer<QToolBar> mToolbar;
    std::shared_ptr<KPViewController> mCurrentViewController;
    QString mCurrentSelectedToolbarIdentifier;
    std::unique_ptr<FrameObserver> mFrameObserver;
    QPointer<QWidget> mObservedView;
    KPViewAnimation::Ref mWindowAnimation;
};
