#pragma once

#include "app/shell/KXTabController.h"
#include "utilities/values/KUEnum.h"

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

// The information side tab (its panes come with the information panels); tab() switches them.
class KXInformationTabController : public KXTabController
{
    KP_OBJECT(KXInformationTabController)
public:
    KXInformationTabController();
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.information"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return QStringLiteral("Information"); }
    KXInformationViewTab& tab() const { return *mTab; }

private:
    std::shared_ptr<KXInformationViewTab> mTab;
};
