/*
 * Supplies the layouts of two small panes, one with switches for desktop notifications and one
 * with a fixed note on updates. Each builder is registered under its controller's nibName() and
 * returns null for an owner of another class. The switches are bound to the shared user defaults,
 * so a click needs no handler here; the help button is the one control with code of its own, and
 * it is handed back to the controller.
 */
#include "app/shell/KXPreferencesHeraldViewController.h"

#include "jobs/engine/dispatch/KXHeraldSettings.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef KORVANE_HELP_URL
// A build may define its own address. It has to be a string literal, since QStringLiteral wraps it
// below.
#define KORVANE_HELP_URL ""
#endif

KP_REGISTER_CLASS(KXPreferencesHeraldViewController, KPViewController);
KP_REGISTER_CLASS(KXPreferencesUpdriftUpdaterViewController, KPViewController);

namespace {

// The key serves both as the object name, by which the box can be found, and as the binding path
// behind "values.".
QCheckBox* kxHeraldSwitch(const QString& title, const QString& key)
{
    auto* box = new QCheckBox(title);
    box->setObjectName(key);
    KPBinding::bind(box, QStringLiteral("value"), &KPUserDefaultsController::sharedUserDefaultsController(),
                    QStringLiteral("values.") + key);
    return box;
}

QWidget* kxBuildHeraldPane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesHeraldViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(new QLabel(QStringLiteral("Show a desktop notification when")));
    layout->addWidget(kxHeraldSwitch(QStringLiteral("a job finishes"), KXHeraldNotificationsOnJobFinishKey));
    layout->addWidget(kxHeraldSwitch(QStringLiteral("a task finishes"), KXHeraldNotificationsOnTaskFinishKey));
    auto* link = new QPushButton(QStringLiteral("About desktop notifications…"));
    link->setObjectName(QStringLiteral("downloadLinkButton"));
    link->setFlat(true);
    const QString help = QStringLiteral(KORVANE_HELP_URL);
    link->setVisible(!help.isEmpty());
    // The address is captured by value because the local string is gone by the time of a click.
    QObject::connect(link, &QPushButton::clicked, link, [help] { QDesktopServices::openUrl(QUrl(help)); });
    layout->addWidget(link);
    layout->addStretch(1);
    pane->resize(580, 140);
    controller->setDownloadLinkButton(link);
    return pane;
}

QWidget* kxBuildUpdaterPane(KPResponder& owner)
{
    // The cast only checks the owner's class; the pane takes nothing from the controller.
    if (!dynamic_cast<KXPreferencesUpdriftUpdaterViewController*>(&owner))
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* note = new QLabel(QStringLiteral("Korvane is updated through your system's package manager. "
                                           "Install updates there to get the latest version."));
    note->setObjectName(QStringLiteral("updateNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    pane->resize(580, 100);
    return pane;
}

const KPLayoutRegistration kKXHeraldPaneLayout("KXPreferencesHeraldView", kxBuildHeraldPane);
const KPLayoutRegistration kKXUpdaterPaneLayout("KXPreferencesUpdriftUpdaterView", kxBuildUpdaterPane);

} // namespace

KXPreferencesHeraldViewController::KXPreferencesHeraldViewController()
{
    KXHeraldSettings::makeSharedNotifier();
}

// Null until the layout has been built, and null again once the button is destroyed, as the
// QPointer does not own it.
QPushButton* KXPreferencesHeraldViewController::downloadLinkButton() const
{
    return mDownloadLinkButton;
}

void KXPreferencesHeraldViewController::setDownloadLinkButton(QPushButton* button)
{
    mDownloadLinkButton = button;
}
