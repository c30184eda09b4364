#pragma once

#include "app/shell/KXTabController.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/values/KUEnum.h"

#include <memory>

class KPArrayController;
class KXActivityGeneralInfoViewController;
class KXClipInformationViewController;
class KXSelectionController;
class KXVolumeGeneralInfoViewController;
class QStackedWidget;

// The information side tab's panes: Clip (the default), Work and Volume.
class KXInformationViewTab : public KUEnum
{
    KP_OBJECT(KXInformationViewTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return clip(); }
    static const KUEnumElementRef& clip();
    static const KUEnumElementRef& work();
    static const KUEnumElementRef& volume();
};

inline const QString KXInformationViewTabDefaultsKey = QStringLiteral("com.korvane.tab.information");

// The information side tab: one of three panes at a time, Clip (the clip information), Work (the
// detail of the selected job or task) and Volume (the detail of the selected volume). Each pane
// is made the first time it is shown, placed once in its own page of the tab view and kept;
// switching only changes the page. The choice is kept under "com.korvane.tab.information".
class KXInformationTabController : public KXTabController
{
    KP_OBJECT(KXInformationTabController)
public:
    // The Clip pane follows the selection controller given (the shared one when null).
    explicit KXInformationTabController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXInformationTabController() override;
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.information"); }
    static QString classLabel() { return QStringLiteral("Information"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_info_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_info.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }
    QString nibName() const override { return QStringLiteral("KXInformationView"); }
    void viewDidLoad() override;

    KXInformationViewTab& tab() const { return *mTab; }
    // Shows the selected pane, making it first when it does not exist yet.
    void updateCurrentTab();

    // The panes; each null until it is first shown or asked for while it is the selected one.
    KXClipInformationViewController* clipInformationViewController() const;
    KXActivityGeneralInfoViewController* workInformationViewController() const;
    KXVolumeGeneralInfoViewController* volumeInformationViewController() const;
    // The list whose selection the Work pane shows: the shared work selection's items unless one
    // is set before Work is first shown.
    void setWorkItemsArrayController(KPArrayController* items) { mWorkItems = items; }

    // Outlet of the layout: one page per pane, named by the pane's identifier.
    QStackedWidget* tabView = nullptr;

private:
    QWidget* tabViewItem(const QString& identifier) const;
    // Makes the selected pane and places it on its page, unless it exists.
    void makeSelectedPane();

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXInformationViewTab> mTab;
    std::unique_ptr<KXClipInformationViewController> mClipInformation;
    std::unique_ptr<KXActivityGeneralInfoViewController> mWorkInformation;
    std::unique_ptr<KXVolumeGeneralInfoViewController> mVolumeInformation;
    KPArrayController* mWorkItems = nullptr;
    KPKeyValueObservation mTabObservation;
    // While the controller is being made, the selected pane waits until its page is on screen or
    // it is asked for: the tab often starts in a hidden sidebar.
    bool mDefersPane = true;
};
