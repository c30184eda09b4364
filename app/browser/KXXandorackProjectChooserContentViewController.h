#pragma once

#include "shared/shell/KXProjectChooserContentViewController.h"

#include <QPointer>

class KXFadeEffectScrollView;
class QFrame;

// The application's project chooser content: a header above the shared project table in a
// scroll view that fades at its top, and a button that adds a new project, makes it current
// and puts its name into editing.
class KXXandorackProjectChooserContentViewController : public KXProjectChooserContentViewController
{
    KP_OBJECT(KXXandorackProjectChooserContentViewController)
public:
    using KXProjectChooserContentViewController::KXProjectChooserContentViewController;

    QFrame* headerBox() const { return mHeaderBox; }
    KXFadeEffectScrollView* scrollView() const { return mScrollView; }
    void setOutlets(QFrame* headerBox, KXFadeEffectScrollView* scrollView);

    // The header's height.
    qreal otherViewsHeight() const override;
    void addNewProjectAndEdit();
    // The table's projects: every project of the library.
    void reloadProjects();

protected:
    void viewDidLoad() override;

private:
    QPointer<QFrame> mHeaderBox;
    QPointer<KXFadeEffectScrollView> mScrollView;
};
