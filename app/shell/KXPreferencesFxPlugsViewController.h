#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>
#include <vector>

class KXAbstractInstaller;
class QLabel;
class QPushButton;

// The effect plug-in pane (layout "KXPreferencesFxPlugsView"): what the plug-in bundle holds,
// whether it is installed and up to date, and a button that installs or updates it.
class KXPreferencesFxPlugsViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesFxPlugsViewController)
public:
    KXPreferencesFxPlugsViewController();
    ~KXPreferencesFxPlugsViewController() override;
    QString nibName() const override { return QStringLiteral("KXPreferencesFxPlugsView"); }

    // Makes the installer (unless one was given) and shows its state.
    void awakeFromNib();
    // Installs; a failure is shown as "Failed to install FxPlugs". The labels follow either way.
    void installFxPlugs();
    void updateLabels();

    QPushButton* installKXFxPlugsButton() const;
    void setInstallKXFxPlugsButton(QPushButton* button);
    QLabel* KXFxPlugsInstalledText() const;
    void setKXFxPlugsInstalledText(QLabel* text);
    QLabel* descriptionText() const;
    void setDescriptionText(QLabel* text);
    std::shared_ptr<KXAbstractInstaller> fxPlugsInstaller() const { return mInstaller; }
    void setFxPlugsInstaller(std::shared_ptr<KXAbstractInstaller> installer) { mInstaller = std::move(installer); }

protected:
    void viewDidLoad() override { awakeFromNib(); }

private:
    QPointer<QPushButton> mInstallButton;
    QPointer<QLabel> mInstalledText;
    QPointer<QLabel> mDescriptionText;
    std::shared_ptr<KXAbstractInstaller> mInstaller;

public:
    // One row per log-to-video effect plug-in: its installer, state text and button.
    struct KXFxPlugRow
    {
        QString productName;
        std::shared_ptr<KXAbstractInstaller> installer;
        QPointer<QLabel> installedText;
        QPointer<QPushButton> installButton;
    };
    std::vector<KXFxPlugRow>& pluginRows() { return mPluginRows; }
    void installPlugin(std::size_t row);

private:
    std::vector<KXFxPlugRow> mPluginRows;
};
