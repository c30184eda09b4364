#pragma once

#include "platform/ui/KPViewController.h"

class QLabel;

// The placeholder of the clip information when nothing is current; its text in the theme
// colour "information.label".
class KXEmptyInformationViewController : public KPViewController
{
    KP_OBJECT(KXEmptyInformationViewController)
public:
    KXEmptyInformationViewController();
    QString nibName() const override { return QStringLiteral("KXEmptyInformationView"); }
    void viewDidLoad() override;
    QLabel* placeholderTextField = nullptr;
};
