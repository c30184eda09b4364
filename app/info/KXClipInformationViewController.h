#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"
#include "utilities/values/KUEnum.h"

#include <functional>
#include <memory>
#include <vector>

class KXEditorialInfoViewController;
class KXEmptyInformationViewController;
class KXFileInformationViewController;
class KXHeaderInfoViewController;
class KXResidualInformationViewController;
class KXSelectionController;
class KXUserInfoViewController;
class QStackedWidget;
class QTabBar;

// The clip information view's tabs: General (the default), User, File and Header are listed;
// Editorial and Generic can be selected but are not listed.
class KXClipInformationViewTab : public KUEnum
{
    KP_OBJECT(KXClipInformationViewTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return general(); }
    static const KUEnumElementRef& general();
    static const KUEnumElementRef& user();
    static const KUEnumElementRef& file();
    static const KUEnumElementRef& header();
    static const KUEnumElementRef& editorial();
    static const KUEnumElementRef& generic();
};

inline const QString KXClipInformationViewTabDefaultsKey = QStringLiteral("com.korvane.tab.clip");

// The information pane's clip view: a tab bar over General, User, File and Header (Editorial
// only by command), each pane made when its tab is first shown; General and Header choose
// between the real pane and a placeholder by the selection's current version. The choice is
// kept under "com.korvane.tab.clip".
class KXClipInformationViewController : public KPViewController
{
    KP_OBJECT(KXClipInformationViewController)
public:
    // Makes the General tab's pane for a selection controller; installed by the general
    // information (none: the General tab shows no clip pane).
    using GeneralPaneFactory = std::function<std::unique_ptr<KPViewController>(const std::shared_ptr<KXSelectionController>&)>;
    static void setGeneralPaneFactory(GeneralPaneFactory factory);

    // Over the shared selection controller when null.
    explicit KXClipInformationViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXClipInformationViewController() override;
    QString nibName() const override { return QStringLiteral("KXClipInformationView"); }
    void viewDidLoad() override;
    KXClipInformationViewTab& tab() const { return *mTab; }
    void updateCurrentTab();
    // The pane view the selected tab shows (null before the view loads).
    QWidget* visiblePaneView() const;

    QStackedWidget* tabView = nullptr;
    QTabBar* tabBar = nullptr;

    std::unique_ptr<KPViewController> generalInfoViewController;
    std::unique_ptr<KXResidualInformationViewController> residualInfoViewController;
    std::unique_ptr<KXEmptyInformationViewController> emptyInformationViewController;
    std::unique_ptr<KXUserInfoViewController> userInfoViewController;
    std::unique_ptr<KXFileInformationViewController> fileInfoViewController;
    std::unique_ptr<KXHeaderInfoViewController> headerInfoViewController;
    std::unique_ptr<KXEmptyInformationViewController> emptyHeaderInformationViewController;
    std::unique_ptr<KXEditorialInfoViewController> editorialInfoViewController;

private:
    QWidget* tabViewItem(const QString& identifier) const;
    void show(QWidget* paneView, QWidget* item);
    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXClipInformationViewTab> mTab;
    std::vector<KPKeyValueObservation> mObservations;
};
