/*
 * Shows whether a plug-in bundle and two single plug-ins are installed, and installs or updates
 * them on request. The builder fills the controller's rows and connects the buttons; awaking then
 * gives the bundle and each row an installer and sets the labels. A click runs the matching
 * installer, reports a failure in a modal alert and refreshes the labels. What is shown comes from
 * asking the installers each time, so no installed state is stored here.
 */
#include "app/shell/KXPreferencesFxPlugsViewController.h"

#include "app/shell/KXDSLRLumbrelFxPlugInstaller.h"
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXSLumbrelFxPlugInstaller.h"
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

// Joined with the state word this reads "Korvane Final Cut Pro Plugins are installed"; the single
// rows use "is installed" instead.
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
    // The button is the connection's context, so the connection ends with it. The controller is
    // captured as a bare pointer and must still exist whenever the button can be clicked.
    QObject::connect(button, &QPushButton::clicked, button, [controller] { controller->installFxPlugs(); });
    row->addWidget(button);
    layout->addLayout(row);
    // The order matters: awakeFromNib() assigns the installers by position, DSLR Lumbrel to row 0
    // and SLumbrel to row 1. Swapped entries would make each button install the other plug-in.
    const std::pair<const char*, const char*> plugins[] = {{"DSLRLumbrel", "Korvane DSLR Lumbrel Plugin"},
                                                           {"SLumbrel", "Korvane SLumbrel Plugin"}};
    std::vector<KXPreferencesFxPlugsViewController::KXFxPlugRow>& rows = controller->pluginRows();
    // Building the pane again would otherwise append to the old rows, and with four rows
    // awakeFromNib() would assign no installers.
    rows.clear();
    for (const auto& [name, product] : plugins) {
        KXPreferencesFxPlugsViewController::KXFxPlugRow plugin;
        plugin.productName = QString::fromUtf8(product);
        auto* pluginRow = new QHBoxLayout;
        plugin.installedText = new QLabel;
        plugin.installedText->setObjectName(QStringLiteral("%1InstalledText").arg(QLatin1StringView(name)));
        pluginRow->addWidget(plugin.installedText);
        pluginRow->addStretch(1);
        plugin.installButton = new QPushButton;
        plugin.installButton->setObjectName(QStringLiteral("install%1Button").arg(QLatin1StringView(name)));
        // Taken before push_back(), so it is the position this row is about to get: 0 for the
        // first, 1 for the second. An index stays valid when the vector grows, which a pointer to
        // the row would not.
        const std::size_t index = rows.size();
        QObject::connect(plugin.installButton, &QPushButton::clicked, plugin.installButton,
                         [controller, index] { controller->installPlugin(index); });
        pluginRow->addWidget(plugin.installButton);
        layout->addLayout(pluginRow);
        rows.push_back(plugin);
    }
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
    // Clearing these only forgets the widgets; it deletes none of them.
    mInstallButton.clear();
    mInstalledText.clear();
    mDescriptionText.clear();
    mInstaller.reset();
}

void KXPreferencesFxPlugsViewController::awakeFromNib()
{
    // An installer already present is kept, so a repeated call only refreshes the labels.
    if (!mInstaller)
        mInstaller = std::make_shared<KXFxPlugBundleInstaller>();
    // Guards the two fixed indexes below. With another number of rows they stay without
    // installers, and installPlugin() and updateLabels() pass over them.
    if (mPluginRows.size() == 2) {
        if (!mPluginRows[0].installer)
            mPluginRows[0].installer = std::make_shared<KXDSLRLumbrelFxPlugInstaller>();
        if (!mPluginRows[1].installer)
            mPluginRows[1].installer = std::make_shared<KXSLumbrelFxPlugInstaller>();
    }
    updateLabels();
}

void KXPreferencesFxPlugsViewController::installPlugin(std::size_t row)
{
    if (row >= mPluginRows.size() || !mPluginRows[row].installer)
        return;
    if (!mPluginRows[row].installer->install()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Failed to install FxPlugs");
        alert.buttons = {QStringLiteral("OK")};
        // Without a view the alert gets no parent window. Being modal, it is answered before the
        // labels are refreshed.
        KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr);
    }
    // Runs after a failure too, since the labels follow what the installer finds and not the
    // result of install().
    updateLabels();
}

// The bundle's counterpart of installPlugin(), with the same alert and refresh.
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
    // The rows come before the bundle's early return, so they are refreshed even when the bundle's
    // installer or widgets are absent.
    for (const KXFxPlugRow& plugin : mPluginRows) {
        if (!plugin.installer || !plugin.installButton || !plugin.installedText)
            continue;
        const bool upToDate = plugin.installer->isUpToDate();
        plugin.installedText->setText(kpFormat("%@ is installed", plugin.productName));
        // An outdated SLumbrel plug-in gives "Update Korvane SLumbrel Plugin", an absent one
        // "Install Korvane SLumbrel Plugin". A current one gets a button text as well, but the
        // button is hidden below.
        plugin.installButton->setText(
            kpFormat(plugin.installer->isInstalled() ? "Update %@" : "Install %@", plugin.productName));
        // The two opposite conditions leave just one of label and button showing in a row.
        plugin.installedText->setHidden(!upToDate);
        plugin.installButton->setHidden(upToDate);
    }
    if (!mInstaller || !mInstallButton || !mInstalledText)
        return;
    // Asked first, because isInstalled() alone cannot tell a current bundle from an outdated one;
    // it only chooses between "Update" and "Install" afterwards.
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
    // Held as a guarded pointer without ownership: it turns null when the pane is deleted, which
    // updateLabels() tests for.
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
