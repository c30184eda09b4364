/*
 * Shows the state of a library migration in a small floating window with one page each for
 * progress, success and failure. The layout function builds the pages and hands over the tabs and
 * the indicator, and selectPage switches between them. An OK button calls hidePanel, which leaves
 * the closing to the controller if there is one. showPanel and closePanel start and stop the busy
 * indicator along with the window's visibility.
 */
#include "datastore/ui/KDMigrationProgressPanel.h"

#include "datastore/KDMigrationPanelController.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KDMigrationProgressPanel, KPWindowController);

namespace {

// Builds one page; a null argument leaves its part out. The progress page passes no controller and
// so has no OK button, while the other two pass no indicator.
QWidget* kdMigrationPage(const QString& text, QProgressBar* indicator, KDMigrationProgressPanel* controller)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setWordWrap(true);
    layout->addWidget(label);
    // The layout gives the indicator its parent, as it was created without one.
    if (indicator)
        layout->addWidget(indicator);
    layout->addStretch();
    if (controller) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* button = new QPushButton(QStringLiteral("OK"), page);
        QObject::connect(button, &QPushButton::clicked, page, [controller] { controller->hidePanel(); });
        row->addWidget(button);
        layout->addLayout(row);
    }
    return page;
}

QWidget* kdBuildMigrationProgressPanel(KPResponder& owner)
{
    auto* controller = dynamic_cast<KDMigrationProgressPanel*>(&owner);
    if (!controller)
        return nullptr;
    const QString app = kdApplicationName();
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // The window flag refuses focus, and this attribute keeps show() from activating the window,
    // so the user's typing stays where it was.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(QStringLiteral("Library Migration"));
    window->resize(420, 170);
    auto* layout = new QVBoxLayout(window);
    auto* tabs = new QTabWidget(window);
    tabs->setObjectName(QStringLiteral("tabView"));
    // With the tab bar hidden, the user cannot switch pages; only code does, through selectPage.
    tabs->tabBar()->hide();
    tabs->setDocumentMode(true);
    auto* indicator = new QProgressBar;
    indicator->setObjectName(QStringLiteral("progressIndicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    // The order of the addTab calls sets the numbers selectPage takes: 0, 1 and 2. A page inserted
    // in between would shift those that callers pass.
    tabs->addTab(
        kdMigrationPage(kpFormat("Your %@ library is being updated to the current version. This may take a while.", app),
                        indicator, nullptr),
        QStringLiteral("Progress"));
    tabs->addTab(kdMigrationPage(kpFormat("Your %@ library was updated.", app), nullptr, controller),
                 QStringLiteral("Success"));
    tabs->addTab(kdMigrationPage(kpFormat("Your %@ library could not be updated. It was left as it was; a backup of it "
                                          "was made before the update.",
                                          app),
                                 nullptr, controller),
                 QStringLiteral("Failure"));
    layout->addWidget(tabs);
    controller->setOutlets(tabs, indicator);
    return window;
}

const KPLayoutRegistration kdMigrationProgressPanelLayout("KDMigrationProgressPanel", kdBuildMigrationProgressPanel);

} // namespace

KDMigrationProgressPanel::KDMigrationProgressPanel(KDMigrationPanelController* panel) : mPanel(panel) {}

KDMigrationProgressPanel::~KDMigrationProgressPanel() = default;

void KDMigrationProgressPanel::setOutlets(QTabWidget* tabView, QProgressBar* progressIndicator)
{
    mTabView = tabView;
    mProgressIndicator = progressIndicator;
}

void KDMigrationProgressPanel::showPanel()
{
    QWidget* panelWindow = window();
    if (!panelWindow)
        return;
    // closePanel leaves the range at 0 to 1, so the busy state has to be restored for a panel
    // shown again. The current page is left as it was.
    if (mProgressIndicator)
        mProgressIndicator->setRange(0, 0);
    panelWindow->show();
    panelWindow->raise();
}

// With three pages, 0 to 2 are accepted; -1 or 3 leaves the current page. Before the window is
// loaded there are no tabs and the request is dropped, not remembered.
void KDMigrationProgressPanel::selectPage(int page)
{
    if (mTabView && page >= 0 && page < mTabView->count())
        mTabView->setCurrentIndex(page);
}

// With a controller, this method does not hide the window itself; without one, it closes the panel
// directly.
void KDMigrationProgressPanel::hidePanel()
{
    if (mPanel)
        mPanel->hidePanel();
    else
        closePanel();
}

void KDMigrationProgressPanel::closePanel()
{
    // The indicator stops with the panel.
    if (mProgressIndicator)
        mProgressIndicator->setRange(0, 1);
    // The check avoids building a window only to hide it. It is hidden, not deleted, so showPanel
    // can bring the same one back.
    if (isWindowLoaded())
        window()->hide();
}

// Null until window() has built the layout; the same holds for the indicator.
QTabWidget* KDMigrationProgressPanel::tabView() const
{
    return mTabView;
}

QProgressBar* KDMigrationProgressPanel::progressIndicator() const
{
    return mProgressIndicator;
}
