#pragma once

#include "platform/core/KPObject.h"
#include "utilities/values/KUEnum.h"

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

// The information pane's clip view (its panes come with the information panels): tab() switches
// them and keeps the choice under "com.korvane.tab.clip".
class KXClipInformationViewController : public KPObject
{
    KP_OBJECT(KXClipInformationViewController)
public:
    KXClipInformationViewController();
    KXClipInformationViewTab& tab() const { return *mTab; }

private:
    std::shared_ptr<KXClipInformationViewTab> mTab;
};
