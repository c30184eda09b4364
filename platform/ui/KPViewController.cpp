/*
 * Builds a view on demand, puts the controller into the view's empty responder slot and deletes
 * the view only if no parent widget will.
 */
#include "platform/ui/KPViewController.h"

#include "platform/ui/KPLayouts.h"

#include <QWidget>

KPViewController::~KPViewController()
{
    if (mView && !mView->parentWidget())
        delete mView.data();
}

bool KPViewController::loadView()
{
    if (mView)
        return true;
    QWidget* built = KPLayouts::load(nibName(), *this);
    if (!built)
        return false;
    setView(built);
    // Runs after setView(), so an override that calls view() gets this view instead of loading
    // again.
    viewDidLoad();
    return true;
}

QWidget* KPViewController::view()
{
    // A failed load leaves mView null, so the next call tries again.
    if (!mView)
        loadView();
    return mView;
}

void KPViewController::setView(QWidget* view)
{
    if (mView == view)
        return;
    // The former view loses its responder but is not deleted here.
    if (mView)
        KPResponder::attachResponder(mView, nullptr);
    mView = view;
    // The controller stands in the chain in its view's place, as the view's responder.
    if (view && !KPResponder::responderForWidget(view))
        KPResponder::attachResponder(view, this);
}

void KPViewController::setRepresentedObject(const QVariant& object)
{
    changeValueForKey(QStringLiteral("representedObject"), [&] { mRepresentedObject = object; });
}

QVariant KPViewController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("representedObject"))
        return mRepresentedObject;
    return KPResponder::valueForKey(key);
}
