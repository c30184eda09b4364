#pragma once

#include "app/shell/KXTabController.h"

#include <QPointer>
#include <memory>

class KPUserDefaults;
class KXLibraryViewController;
class KXPathViewController;
class KXSelectionController;

// The library side tab: its view holds the library sidebar, made when the tab is first shown
// once the application has its library (or at once with a given selection controller).
class KXLibraryTabController : public KXTabController
{
    KP_OBJECT(KXLibraryTabController)
public:
    KXLibraryTabController();
    ~KXLibraryTabController() override;
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.library"); }
    static QString classLabel() { return QStringLiteral("Library"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_library_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_library.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }

    // The view the tab's view is put into; none leaves it where the side tab bar put it.
    QWidget* containerView() const { return mContainerView; }
    void setContainerView(QWidget* view) { mContainerView = view; }
    // Puts the tab's view into the container (filling it) and makes the sidebar on first call.
    void updateCurrentTab();
    // Makes the sidebar over the selection controller and defaults now (tests, gallery).
    void awakeFromNib(std::shared_ptr<KXSelectionController> selection = nullptr, KPUserDefaults* defaults = nullptr);
    KXLibraryViewController* libraryViewController() const { return mLibraryViewController.get(); }
    // The path bar over the same selection, made with the sidebar; its view goes into the main
    // window's "pathBarTargetView" when there is one.
    KXPathViewController* pathViewController() const { return mPathViewController.get(); }

private:
    QPointer<QWidget> mContainerView;
    std::unique_ptr<KXLibraryViewController> mLibraryViewController;
    std::unique_ptr<KXPathViewController> mPathViewController;
};
