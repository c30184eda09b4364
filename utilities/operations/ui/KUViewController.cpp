#include "utilities/operations/ui/KUViewController.h"

#include "platform/core/KPClassRegistry.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

KP_REGISTER_CLASS(KUViewController, KPResponder);

void KUViewController::awakeFromNib()
{
    // The view as loaded, without loading it again from here.
    QWidget* loadingView = isViewLoaded() ? view() : nullptr;
    if (!mTargetView || !loadingView || loadingView->parentWidget() == mTargetView)
        return;
    QLayout* layout = mTargetView->layout();
    if (!layout) {
        layout = new QVBoxLayout(mTargetView);
        layout->setSpacing(0);
    }
    // Edge distance 0 on all four sides.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(loadingView);
}
