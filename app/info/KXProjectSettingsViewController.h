#pragma once

#include "app/info/KXStatisticsViewController.h"

// The project settings pane of the overview, shown for projects: the project's name. The
// production fields and the logo view are not shown yet.
class KXProjectSettingsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXProjectSettingsViewController)
public:
    KXProjectSettingsViewController();
    ~KXProjectSettingsViewController() override;

    QString nibName() const override { return QStringLiteral("KXProjectSettingsView"); }
    void updateView() override;

    // Puts the image file in place of the logo at logoPath, or removes the logo for an empty
    // imagePath. The image is checked to be readable, copied beside the logo under a temporary
    // name (making the logos folder when missing) and renamed over it, so that a failure leaves
    // the old logo as it was. False with the reason otherwise.
    static bool replaceLogoFile(const QString& imagePath, const QString& logoPath, QString* error = nullptr);
};

// The project defaults pane: the base pane as it is.
class KXProjectDefaultsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXProjectDefaultsViewController)
public:
    KXProjectDefaultsViewController() : KXStatisticsViewController(QStringLiteral("Project Defaults")) {}
};
