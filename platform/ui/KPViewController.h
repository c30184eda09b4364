#pragma once

#include "platform/ui/KPResponder.h"

#include <QPointer>

class QWidget;

// Owns a view built from the layout named by nibName(). The view is loaded on first use; a
// name without builder leaves the controller without view.
class KPViewController : public KPResponder
{
    KP_OBJECT(KPViewController)

public:
    KPViewController() = default;
    ~KPViewController() override;

    virtual QString nibName() const { return className(); }

    bool loadView();
    bool isViewLoaded() const { return mView != nullptr; }
    QWidget* view();
    // A view made elsewhere; the controller owns it while it has no parent widget.
    void setView(QWidget* view);

    // Announced and answered under "representedObject"; subclasses extend the setting.
    QVariant representedObject() const { return mRepresentedObject; }
    virtual void setRepresentedObject(const QVariant& object);
    QVariant valueForKey(const QString& key) const override;

    // Called once the view is loaded and its outlets are set.
    virtual void viewDidLoad() {}

private:
    QPointer<QWidget> mView;
    QVariant mRepresentedObject;
};
