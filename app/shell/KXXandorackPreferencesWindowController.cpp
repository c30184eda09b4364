#include "app/shell/KXXandorackPreferencesWindowController.h"

#include "app/shell/KXEmptyPane.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPLayouts.h"

#include <QAction>
#include <QActionGroup>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

namespace {
const KPLayoutRegistration kKXPreferencesLayout("XandorackPreferences", [](KPResponder& owner) -> QWidget* {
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
    for (const auto& [identifier, title] : {std::pair{"backup", "Backup"}, {"labels", "Labels"}, {"kxarchive", "Archive"}}) {
        QAction* item = toolbar->addAction(QString::fromLatin1(title));
        item->setObjectName(QString::fromLatin1(identifier));
        item->setCheckable(true);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, toolbar,
                         [controller, item] { controller->switchToViewWithIdentifier(item->objectName()); });
    }
    auto* content = kxEmptyThemedPane(QStringLiteral("preferencesContent"), QString());
    layout->addWidget(toolbar);
    layout->addWidget(content, 1);
    window->resize(510, 360);
    controller->setToolbar(toolbar);
    controller->setContentView(content);
    return window;
});
} // namespace

KXXandorackPreferencesWindowController& KXXandorackPreferencesWindowController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = new std::shared_ptr<KXXandorackPreferencesWindowController>(
        std::make_shared<KXXandorackPreferencesWindowController>(SingletonTag{}));
    return **instance;
}
