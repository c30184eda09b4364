#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

// The Export main view: a main view without a toolbar view, over the layout "MainExportView"
// (its export choices come with the exchange formats).
class KXMainExportViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXMainExportViewController)
public:
    KXMainExportViewController() : KXMainAbstractViewController(QStringLiteral("MainExportView")) {}
};
