#include "app/shell/KXPreferencesFxPlugsViewController.h"

#include "app/shell/KXFxPlugBundleInstaller.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPreferencesFxPlugsViewController, KPViewController);

namespace {

const QString kKXFxPlugsProductName = QStringLiteral("Korvane Final Cut Pro Plugins");
const QString kKXFxPlugsStateWord = QStringLiteral("are installed");

QWidget* kxBuildFxPlugsPane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesFxPlugsViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* description = new QLabel;
    description->setObjectName(QStringLiteral("descriptionText"));
    description->setWordWrap(true);
    layout->addWidget(description);
    auto* row = new QHBoxLayout;
    auto* installed = new QLabel;
    installed->setObjectName(QStringLiteral("KXFxPlugsInstalledText"));
    row->addWidget(installed);
    row->addStretch(1);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("installKXFxPlugsButton"));
    QObject::connect(button, &QPushButton::clicked, button, [controller] { controller->installFxPlugs(); });
    row->addWidget(button);
    layout->addLayout(row);
    layout->addStretch(1);
    pane->resize(580, 150);
    controller->setDescriptionText(description);
    controller->setKXFxPlugsInstalledText(installed);
    controller->setInstallKXFxPlugsButton(button);
    return pane;
}

const KPLayoutRegistration kKXFxPlugsPaneLayout("KXPreferencesFxPlugsView", kxBuildFxPlugsPane);

} // namespace

KXPreferencesFxPlugsViewController::KXPreferencesFxPlugsViewController() = default;

KXPreferencesFxPlugsViewController::~KXPreferencesFxPlugsViewController()
{
    mInstallButton.clear();
    mInstalledText.clear();
    mDescriptionText.clear();
    mInstaller.reset();
}

void KXPreferencesFxPlugsViewController::awakeFromNib()
{
    if (!mInstaller)
        mInstaller = std::make_shared<KXFxPlugBundleInstaller>();
    updateLabels();
}

void KXPreferencesFxPlugsViewController::installFxPlugs()
{
    if (!mInstaller)
        return;
    if (!mInstaller->install()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Failed to install FxPlugs");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr);
    }
    updateLabels();
}

void KXPreferencesFxPlugsViewController::updateLabels()
{
    if (mDescriptionText)
        mDescriptionText->setText(QStringLiteral(
            "Korvane provides the following Final Cut Pro plugins:\n • DSLR Lumbrel - view CineStyle clips in vivid "
            "colors\n • Alexa Tavrel - apply Alexa looks to Log-C clips\n • SLumbrel - view SLog clips in vivid colors"));
    if (!mInstaller || !mInstallButton || !mInstalledText)
        return;
    if (mInstaller->isUpToDate()) {
        mInstalledText->setText(kpFormat("%@ %@", kKXFxPlugsProductName, kKXFxPlugsStateWord));
        mInstallButton->setHidden(true);
        mInstalledText->setHidden(false);
    } else if (mInstaller->isInstalled()) {
        mInstallButton->setText(kpFormat("Update %@", kKXFxPlugsProductName));
        mInstallButton->setHidden(false);
        mInstalledText->setHidden(true);
    } else {
        mInstallButton->setText(kpFormat("Install %@", kKXFxPlugsProductName));
        mInstalledText->setHidden(true);
        mInstallButton->setHidden(false);
    }
}

QPushButton* KXPreferencesFxPlugsViewController::installKXFxPlugsButton() const
{
    return mInstallButton;
}

void KXPreferencesFxPlugsViewController::setInstallKXFxPlugsButton(QPushButton* button)
{
    mInstallButton = button;
}

QLabel* KXPreferencesFxPlugsViewController::KXFxPlugsInstalledText() const
{
    return mInstalledText;
}

void KXPreferencesFxPlugsViewController::setKXFxPlugsInstalledText(QLabel* text)
{
    mInstalledText = text;
}

QLabel* KXPreferencesFxPlugsViewController::descriptionText() const
{
    return mDescriptionText;
}

void KXPreferencesFxPlugsViewController::setDescriptionText(QLabel* text)
{
    mDescriptionText = text;
}
