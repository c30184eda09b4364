#pragma once

#include "platform/ui/KPResponder.h"

#include <QPointer>
#include <memory>

class KPSplitView;
class QWidget;

// An object that owns a layout: init() builds the layout named by nibName() with the object as
// owner (the builder connects the outlets), then calls initialize(). Make one with create<T>(),
// which answers null, after one error line "Could not load nib file <name>!", when the layout
// cannot be built.
class KXNIBController : public KPResponder
{
    KP_OBJECT(KXNIBController)
public:
    template <typename T, typename... Arguments> static std::shared_ptr<T> create(Arguments&&... arguments)
    {
        auto controller = std::make_shared<T>(std::forward<Arguments>(arguments)...);
        return static_cast<KXNIBController&>(*controller).init() ? controller : nullptr;
    }

    // The layout's name; a subclass that names none cannot be initialised.
    virtual QString nibName() const { return QString(); }
    // Called once, right after the outlets are connected.
    virtual void initialize() {}

protected:
    bool init();
};

class KXViewController;

// Owns a window (layout "KXWindow") and shows one view controller's view in it, filling the
// window's content.
class KXWindowController : public KXNIBController
{
    KP_OBJECT(KXWindowController)
public:
    ~KXWindowController() override;
    QString nibName() const override { return QStringLiteral("KXWindow"); }

    QWidget* window() const { return mWindow; }
    void setWindow(QWidget* window);
    std::shared_ptr<KXViewController> viewController() const { return mViewController; }
    // The same controller again changes nothing; another takes the old one's view out and puts
    // its own in, sized to the content.
    void setViewController(std::shared_ptr<KXViewController> controller);
    // Puts the view in (again) and shows the window in front without making it active.
    void showWindow();
    void hideWindow();

private:
    void placeView();

    QPointer<QWidget> mWindow;
    std::shared_ptr<KXViewController> mViewController;
};

// Owns one view of its layout.
class KXViewController : public KXNIBController
{
    KP_OBJECT(KXViewController)
public:
    ~KXViewController() override;
    QWidget* view() const { return mView; }
    void setView(QWidget* view) { mView = view; }

private:
    QPointer<QWidget> mView;
};

// Owns a split view with a master and a detail view (layout "KXMasterDetailView").
class KXMasterDetailViewController : public KXViewController
{
    KP_OBJECT(KXMasterDetailViewController)
public:
    QString nibName() const override { return QStringLiteral("KXMasterDetailView"); }
    KPSplitView* splitView() const;
    void setSplitView(KPSplitView* splitView);
    QWidget* masterView() const { return mMasterView; }
    void setMasterView(QWidget* view) { mMasterView = view; }
    QWidget* detailView() const { return mDetailView; }
    void setDetailView(QWidget* view) { mDetailView = view; }

private:
    QPointer<QWidget> mSplitView; // a KPSplitView
    QPointer<QWidget> mMasterView;
    QPointer<QWidget> mDetailView;
};
