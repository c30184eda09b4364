#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>

class QWidget;

// A view controller whose view is placed into a container view (targetView, an outlet of its
// layout) and pinned to its four edges.
class KUViewController : public KPViewController
{
    KP_OBJECT(KUViewController)

public:
    QWidget* targetView() const { return mTargetView; }
    void setTargetView(QWidget* view) { mTargetView = view; }

    // Places the view into targetView, unless it is already a direct child of it.
    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }

private:
    QPointer<QWidget> mTargetView;
};
