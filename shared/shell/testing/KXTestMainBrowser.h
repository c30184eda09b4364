#pragma once

#include "platform/core/KPObject.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

// A centre browser for tests and sample pages: only its tab index, observable as "tabViewIndex"
// (the collection tab at first).
class KXTestMainBrowser : public KPObject, public KXMainBrowserViewProtocol
{
    KP_OBJECT(KXTestMainBrowser)
public:
    int tabViewIndex() const override { return mIndex; }
    void setTabViewIndex(int index) override;
    QVariant valueForKey(const QString& key) const override;

private:
    int mIndex = 2;
};
