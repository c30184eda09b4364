#pragma once

#include "app/shell/KXTabController.h"
#include "utilities/values/KUEnum.h"

class KXClipInformationViewController;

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

// The information side tab (its panes come with the information panels); tab() switches them and
// keeps the choice under "com.korvane.tab.information".
class KXInformationTabController : public KXTabController
{
    KP_OBJECT(KXInformationTabController)
public:
    KXInformationTabController();
    ~KXInformationTabController() override;
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.information"); }
    static QString classLabel() { return QStringLiteral("Information"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_info_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_info.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }
    KXInformationViewTab& tab() const { return *mTab; }
    KXClipInformationViewController& clipInformationViewController() const { return *mClipInformation; }

private:
    std::shared_ptr<KXInformationViewTab> mTab;
    std::unique_ptr<KXClipInformationViewController> mClipInformation;
};
