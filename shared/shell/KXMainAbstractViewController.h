#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KPArrayController;

// The base of the controllers the main window switches in and out and of the heads-up
// displays' content controllers: a one-time set-up hook with its flag, two activation hooks, a
// strong reference to the loaded view and the array controller of the listed video versions.
class KXMainAbstractViewController : public KPViewController
{
    KP_OBJECT(KXMainAbstractViewController)
public:
    KXMainAbstractViewController() = default;
    // A controller whose view comes from the named layout.
    explicit KXMainAbstractViewController(const QString& nibName) : mNibName(nibName) {}
    ~KXMainAbstractViewController() override;

    QString nibName() const override { return mNibName.isEmpty() ? KPViewController::nibName() : mNibName; }

    // The one-time set-up: called before the first activation while isInitialized() is false.
    virtual void initialize() {}
    virtual void viewWillBecomeActive(const QVariant& sender) { (void)sender; }
    virtual void viewWillBecomeInactive(const QVariant& sender) { (void)sender; }

    bool isInitialized() const { return mInitialized; }
    void setInitialized(bool initialized) { mInitialized = initialized; }

    std::shared_ptr<KPArrayController> videoVersionsArrayController() const { return mVersions; }
    void setVideoVersionsArrayController(std::shared_ptr<KPArrayController> controller)
    {
        mVersions = std::move(controller);
    }

    // Keeps the view alive while it is out of the window (the controller owns it then).
    QWidget* retainedView() const { return mRetainedView; }
    void setRetainedView(QWidget* view);

private:
    QString mNibName;
    std::shared_ptr<KPArrayController> mVersions;
    QPointer<QWidget> mRetainedView;
    bool mInitialized = false;
};

// A centre view that also brings a view for the main window's toolbar area (may be none).
class KXCenterTabController : public KXMainAbstractViewController
{
    KP_OBJECT(KXCenterTabController)
public:
    using KXMainAbstractViewController::KXMainAbstractViewController;
    ~KXCenterTabController() override;

    QWidget* toolbarView() const { return mToolbarView; }
    void setToolbarView(QWidget* view);

private:
    QPointer<QWidget> mToolbarView;
};
