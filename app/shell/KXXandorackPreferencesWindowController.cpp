/*
 * Builds the preferences window and says which panes exist and which are hidden. A layout
 * registered by name creates the window with one checkable button per known pane, and checking a
 * button asks the controller to switch to that pane. The controller is a single shared object that
 * maps pane identifiers to view controller class names. These identifiers link the toolbar table,
 * the map and the hidden set, so a change to one must be made in all of them.
 */
#include "app/shell/KXXandorackPreferencesWindowController.h"

#include "app/shell/KXEmptyPane.h"
#include "app/shell/KXAbstractInstaller.h"
#include "app/shell/KXPreferencesGeneralViewController.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPLayouts.h"

#include <QAction>
#include <QFileInfo>
#include <QActionGroup>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

namespace {
// Toolbar order and labels; panes whose controller is not in the table are left out.
const std::pair<const char*, const char*> kKXPreferencesItems[] = {
    {"general", "General"},        {"ingest", "Ingest"},
    {"formatOptions", "Formats"},  {"visualControls", "Visual Controls"},
    {"labels", "Labels"},          {"backup", "Backup"},
    {"kxarchive", "Archive"},      {"herald", "Notifications"},
    {"updriftUpdater", "Updates"}, {"fxPlugs", "FxPlugs"}};

// The registration happens during static initialisation, but the function runs only when the
// layout is built for an owner. An owner of another type gets no window.
const KPLayoutRegistration kKXPreferencesLayout("KXPreferencesWindow", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KIPreferencesWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Preferences"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar;
    auto* group = new QActionGroup(toolbar);
    // The map decides which buttons are made here; the hidden set is not consulted in this loop.
    const QMap<QString, QString> panes = controller->controllerIdentifiers();
    for (const auto& [identifier, title] : kKXPreferencesItems) {
        if (!panes.contains(QString::fromLatin1(identifier)))
            continue;
        QAction* item = toolbar->addAction(QString::fromLatin1(title));
        // The object name carries the identifier to the handler below, so a label can change
        // without affecting which pane opens.
        item->setObjectName(QString::fromLatin1(identifier));
        item->setCheckable(true);
        // An action group is exclusive by default: checking "Labels" unchecks "General". Both
        // changes are signalled, and the test in the handler drops the unchecking, so the pane is
        // switched once.
        group->addAction(item);
        // On the check, not the click: an assistive technology's press or toggle of the pane's
        // button checks it without a click.
        QObject::connect(item, &QAction::toggled, toolbar, [controller, item](bool checked) {
            if (checked)
                controller->switchToViewWithIdentifier(item->objectName());
        });
    }
    auto* content = kxEmptyThemedPane(QStringLiteral("preferencesContent"), QString());
    // Toolbar and content are created without a parent; adding them to the layout makes the window
    // their owner.
    layout->addWidget(toolbar);
    layout->addWidget(content, 1);
    window->resize(580, 360);
    controller->setToolbar(toolbar);
    controller->setContentView(content);
    return window;
});
} // namespace

KXXandorackPreferencesWindowController::KXXandorackPreferencesWindowController(SingletonTag)
{
    KXPreferencesGeneralViewController::registerDefaults();
}

KXXandorackPreferencesWindowController& KXXandorackPreferencesWindowController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // The pointer is allocated and never deleted, so the controller is not torn down among the
    // static objects at exit.
    static auto* instance = new std::shared_ptr<KXXandorackPreferencesWindowController>(
        std::make_shared<KXXandorackPreferencesWindowController>(SingletonTag{}));
    return **instance;
}

QSet<QString> KXXandorackPreferencesWindowController::hiddenIdentifier() const
{
    // The archive pane is hidden unconditionally, although the map below still names its
    // controller.
    QSet<QString> hidden{QStringLiteral("kxarchive")};
    // Without install data there is nothing the pane could install, and it would report a
    // missing configuration as installed.
    if (!QFileInfo::exists(KXAbstractInstaller::installDataFolder() + QStringLiteral("/FxPlugsBundle/config.plist")))
        hidden.insert(QStringLiteral("fxPlugs"));
    return hidden;
}

QMap<QString, QString> KXXandorackPreferencesWindowController::controllerIdentifiers() const
{
    // The order here has no effect, since the map sorts by key. "backup" comes first in the map
    // yet sixth in the toolbar, whose order is set by the table above.
    return {{QStringLiteral("formatOptions"), QStringLiteral("KXPreferencesFormatOptionsViewController")},
            {QStringLiteral("backup"), QStringLiteral("KXPreferencesBackupViewController")},
            {QStringLiteral("labels"), QStringLiteral("KXPreferencesLabelViewController")},
            {QStringLiteral("kxarchive"), QStringLiteral("KXPreferencesKXArchiveViewController")},
            {QStringLiteral("herald"), QStringLiteral("KXPreferencesHeraldViewController")},
            {QStringLiteral("updriftUpdater"), QStringLiteral("KXPreferencesUpdriftUpdaterViewController")},
            {QStringLiteral("fxPlugs"), QStringLiteral("KXPreferencesFxPlugsViewController")},
            {QStringLiteral("visualControls"), QStringLiteral("KXPreferencesVisualControlsViewController")},
            {QStringLiteral("general"), QStringLiteral("KXPreferencesGeneralViewController")},
            {QStringLiteral("ingest"), QStringLiteral("KXPreferencesIngestViewController")}};
}
