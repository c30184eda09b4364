#include "app/shell/KXLibraryWindowController.h"

#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXSideTabController.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIMenuButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kKXDividerThickness = 1;
constexpr int kKXToolbarHeight = 44;

QWidget* kxPane(const char* name)
{
    auto* pane = new QWidget;
    pane->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return pane;
}

KIColorizedSplitView* kxSplit(Qt::Orientation orientation, const char* name)
{
    auto* split = new KIColorizedSplitView(orientation);
    split->setObjectName(QString::fromLatin1(name));
    split->setHandleWidth(kKXDividerThickness);
    split->setDividerColor(QColor(20, 20, 20));
    return split;
}

KIRecessedButton* kxMainButton(const QString& title, int index)
{
    auto* button = new KIRecessedButton;
    button->setText(title);
    button->setObjectName(QStringLiteral("main%1Button").arg(title));
    button->setTextColor(QColor(220, 220, 220));
    button->setFlat(true);
    button->setFixedHeight(32);
    button->setMinimumWidth(72);
    QObject::connect(button, &QPushButton::clicked, button,
                     [index] { KXMainTabController::sharedController().setMainTabViewIndex(index); });
    return button;
}

QPushButton* kxCollapseButton(const char* name, bool left)
{
    auto* button = new QPushButton(left ? QStringLiteral("◧") : QStringLiteral("◨"));
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setFlat(true);
    button->setFixedSize(32, 32);
    QObject::connect(button, &QPushButton::clicked, button, [left] {
        KXMainTabController& tabs = KXMainTabController::sharedController();
        if (left)
            tabs.toggleDisplayOfLeftSidebar();
        else
            tabs.toggleDisplayOfRightSidebar();
    });
    return button;
}

// The library window: the toolbar row above the outer split view.
QWidget* kxBuildMainWindow(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXLibraryWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new KXXandorackMainWindow;
    window->setObjectName(QStringLiteral("libraryWindow"));
    window->setWindowTitle(QStringLiteral("Xandorack"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    KXMainTabController::Outlets outlets;
    outlets.window = window;
    auto* toolbar = new KIColorizedView;
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setBackgroundColor(QColor(48, 48, 48));
    toolbar->setFixedHeight(kKXToolbarHeight);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(6, 6, 6, 6);
    toolbarLayout->setSpacing(4);
    auto* leftCollapse = kxCollapseButton("leftSideTabCollapseButton", true);
    outlets.leftSideTabCollapseButton = leftCollapse;
    toolbarLayout->addWidget(leftCollapse);
    outlets.mainBrowseButton = kxMainButton(QStringLiteral("Browse"), 0);
    outlets.mainPrepareButton = kxMainButton(QStringLiteral("Prepare"), 1);
    outlets.mainColorButton = kxMainButton(QStringLiteral("Color"), 2);
    outlets.mainExportButton = kxMainButton(QStringLiteral("Export"), 3);
    outlets.mainActivityButton = kxMainButton(QStringLiteral("Activity"), 5);
    for (KIRecessedButton* button :
         {outlets.mainBrowseButton.data(), outlets.mainPrepareButton.data(), outlets.mainColorButton.data(),
          outlets.mainExportButton.data(), outlets.mainActivityButton.data()})
        toolbarLayout->addWidget(button);
    outlets.toolbarTargetView = kxPane("toolbarTargetView");
    toolbarLayout->addWidget(outlets.toolbarTargetView, 1);
    auto* rightCollapse = kxCollapseButton("rightSideTabCollapseButton", false);
    outlets.rightSideTabCollapseButton = rightCollapse;
    toolbarLayout->addWidget(rightCollapse);
    layout->addWidget(toolbar);

    auto left = std::make_unique<KXSideTabController>();
    auto right = std::make_unique<KXSideTabController>();
    outlets.leftSideTabController = left.get();
    outlets.rightSideTabController = right.get();

    outlets.outerSplitView = kxSplit(Qt::Horizontal, "outerSplitView");
    outlets.outerLeftSplitSubView = kxPane("outerLeftSplitSubView");
    outlets.outerRightSplitSubView = kxPane("outerRightSplitSubView");
    outlets.leftSplitView = kxSplit(Qt::Vertical, "leftSplitView");
    outlets.leftUpperSplitSubView = kxPane("leftUpperSplitSubView");
    outlets.leftLowerSplitSubView = kxPane("leftLowerSplitSubView");
    outlets.leftSplitView->addWidget(outlets.leftUpperSplitSubView);
    outlets.leftSplitView->addWidget(outlets.leftLowerSplitSubView);
    outlets.leftLowerSplitSubView->layout()->addWidget(left->view());
    outlets.outerLeftSplitSubView->layout()->addWidget(outlets.leftSplitView);

    outlets.innerSplitView = kxSplit(Qt::Horizontal, "innerSplitView");
    outlets.innerLeftSplitSubView = kxPane("innerLeftSplitSubView");
    outlets.innerRightSplitSubView = kxPane("innerRightSplitSubView");
    outlets.mainTargetView = kxPane("mainTargetView");
    outlets.innerLeftSplitSubView->layout()->addWidget(outlets.mainTargetView);
    outlets.rightSplitView = kxSplit(Qt::Vertical, "rightSplitView");
    outlets.rightUpperSplitSubView = kxPane("rightUpperSplitSubView");
    outlets.rightLowerSplitSubView = kxPane("rightLowerSplitSubView");
    outlets.rightSplitView->addWidget(outlets.rightUpperSplitSubView);
    outlets.rightSplitView->addWidget(outlets.rightLowerSplitSubView);
    outlets.rightLowerSplitSubView->layout()->addWidget(right->view());
    outlets.innerRightSplitSubView->layout()->addWidget(outlets.rightSplitView);
    outlets.innerSplitView->addWidget(outlets.innerLeftSplitSubView);
    outlets.innerSplitView->addWidget(outlets.innerRightSplitSubView);
    outlets.outerRightSplitSubView->layout()->addWidget(outlets.innerSplitView);
    outlets.outerSplitView->addWidget(outlets.outerLeftSplitSubView);
    outlets.outerSplitView->addWidget(outlets.outerRightSplitSubView);
    layout->addWidget(outlets.outerSplitView, 1);

    // Laid out closed: both sidebars collapsed, the summary slots empty; awakeFromNib opens
    // what the defaults ask for.
    window->resize(1280, 800);
    outlets.outerSplitView->setSizes({0, 1280});
    outlets.innerSplitView->setSizes({1280, 0});
    outlets.leftSplitView->setSizes({0, 756});
    outlets.rightSplitView->setSizes({0, 756});
    controller->setSideTabControllers(std::move(left), std::move(right));
    KXMainTabController::sharedController().setOutlets(outlets);
    return window;
}

const KPLayoutRegistration kKXMainWindowLayout("MainWindow", kxBuildMainWindow);
} // namespace

bool KXXandorackMainWindow::shouldUpdateChildWindowPositions() const
{
    const KXPlaybackView* view = KXPlaybackViewController::sharedController().playbackView();
    return !(view && view->isInFullScreenMode());
}

void KXXandorackMainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // The quit path decides; the window stays open when the quit is cancelled.
    KPApplication::shared().sendAction(QStringLiteral("terminate:"));
}

KXLibraryWindowController& KXLibraryWindowController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXLibraryWindowController>(std::make_shared<KXLibraryWindowController>(SingletonTag{}));
    return **instance;
}

KXLibraryWindowController::KXLibraryWindowController(SingletonTag) {}

KXLibraryWindowController::~KXLibraryWindowController() = default;

KXXandorackMainWindow* KXLibraryWindowController::mainWindow()
{
    return static_cast<KXXandorackMainWindow*>(window());
}

QSizeF KXLibraryWindowController::windowWillResizeToSize(const QSizeF& proposed)
{
    const double minimum = KXMainTabController::sharedController().minimumWindowSize().width();
    return QSizeF(std::max(proposed.width(), minimum), proposed.height());
}

void KXLibraryWindowController::setSideTabControllers(std::unique_ptr<KXSideTabController> left,
                                                      std::unique_ptr<KXSideTabController> right)
{
    mLeft = std::move(left);
    mRight = std::move(right);
}

void KXLibraryWindowController::windowDidLoad()
{
    KXPlaybackViewController::sharedController().setAppWindow(mainWindow());
}
