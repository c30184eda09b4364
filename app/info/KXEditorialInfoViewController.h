#pragma once

#include "app/shell/KXNIBController.h"

#include <QPointer>

class KXInfoPanelOutlineView;

// The Editorial pane: holds an information outline and nothing more.
class KXEditorialInfoViewController : public KXViewController
{
    KP_OBJECT(KXEditorialInfoViewController)
public:
    KXInfoPanelOutlineView* outlineView() const { return mOutlineView; }
    void setOutlineView(KXInfoPanelOutlineView* outline) { mOutlineView = outline; }

private:
    QPointer<KXInfoPanelOutlineView> mOutlineView;
};
