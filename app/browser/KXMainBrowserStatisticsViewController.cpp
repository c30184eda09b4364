/*
 * Builds the scrolling statistics page and owns the controllers whose views fill it. The
 * constructor creates those controllers first and then loads the view, because the registered
 * layout asks them for their views while it runs. The layout hands the container and the two pane
 * rows back to the controller, and awakeFromNib(), reached through viewDidLoad(), sets the rows'
 * width proportions on them once.
 */
#include "app/browser/KXMainBrowserStatisticsViewController.h"

#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/info/KXProjectSettingsViewController.h"
#include "app/info/KXRatingStatisticsViewController.h"
#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr int kStatisticsWideStretch = 3;
constexpr int kStatisticsNarrowStretch = 2;

// A pane's view that takes whatever width its row's stretch gives it.
QWidget* kxStatisticsPaneView(KXStatisticsViewController* pane)
{
    QWidget* view = pane->view();
    view->setMinimumWidth(0);
    // Ignored takes the view's size hint out of the calculation, so the stretch factors alone
    // divide the row: of 501 pixels, 1 is the gap and the rest splits into 300 and 200. With
    // Preferred, a pane with wide content could shift that split.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return view;
}

const KPLayoutRegistration kKXMainBrowserStatisticsLayout("KXMainBrowserStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMainBrowserStatisticsViewController*>(&owner);
    // An owner of another class has none of the panes this layout needs, so it gets no view.
    if (!controller)
        return nullptr;
    // The page scrolls: its panes keep their heights in a window that fits a small screen.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("KXMainBrowserStatisticsView"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("statisticsScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why the horizontal bar can stay off; only
    // the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(scroll);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("statisticsContentView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* overview = controller->projectOverviewController()->view();
    // Maximum stops the overview at its preferred height, so spare height goes to the statistics
    // container, added below with stretch 1.
    overview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(overview);
    auto* settings = new QWidget(view);
    settings->setObjectName(QStringLiteral("projectSettingsContainer"));
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 0, 0, 1);
    settingsLayout->addWidget(controller->projectSettingsViewController()->view());
    layout->addWidget(settings);
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("statisticsContainer"));
    auto* rows = new QVBoxLayout(container);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    // The two rows have no parent yet; adding them to the container's layout further down gives
    // their panes the container as parent.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(1);
    upper->addWidget(kxStatisticsPaneView(controller->generalStatisticsViewController()));
    upper->addWidget(kxStatisticsPaneView(controller->ratingStatisticsViewController()));
    auto* lower = new QHBoxLayout;
    lower->setSpacing(1);
    lower->addWidget(kxStatisticsPaneView(controller->labelStatisticsViewController()));
    lower->addWidget(kxStatisticsPaneView(controller->backupStatisticsViewController()));
    // Equal factors make both rows share the container's height evenly.
    rows->addLayout(upper, 1);
    rows->addLayout(lower, 1);
    layout->addWidget(container, 1);
    // Takes the space of the hidden statistics of a very large folder.
    layout->addStretch(0);
    controller->setContainerView(container);
    controller->projectOverviewController()->setProjectSettingsContainerView(settings);
    controller->projectOverviewController()->setFolderStatisticsContainerView(container);
    // The rows must be handed over before awakeFromNib() runs, since it skips a row that is null
    // and does not try again.
    controller->setPaneRows(upper, lower);
    scroll->setWidget(view);
    return page;
});
} // namespace

KXMainBrowserStatisticsViewController::KXMainBrowserStatisticsViewController(std::shared_ptr<KXSelectionController> selection)
    : mOverview(std::make_unique<KXMainProjectOverviewController>(std::move(selection))),
      mSettings(std::make_unique<KXProjectSettingsViewController>()),
      mGeneral(std::make_unique<KXGeneralStatisticsViewController>()),
      mRating(std::make_unique<KXRatingStatisticsViewController>()),
      mLabel(std::make_unique<KXLabelStatisticsViewController>()),
      mBackup(std::make_unique<KXBackupStatisticsViewController>())
{
    // The overview gets plain pointers; the panes stay owned by this controller's members. They
    // are set before the view loads, so the overview already knows its panes when the layout asks
    // for its view.
    mOverview->setPanes({mSettings.get(), mLabel.get(), mRating.get(), mBackup.get(), mGeneral.get()});
    view();
}

KXMainBrowserStatisticsViewController::~KXMainBrowserStatisticsViewController() = default;

QWidget* KXMainBrowserStatisticsViewController::containerView() const
{
    return mContainerView;
}

void KXMainBrowserStatisticsViewController::setContainerView(QWidget* view)
{
    mContainerView = view;
}

void KXMainBrowserStatisticsViewController::setPaneRows(QHBoxLayout* upper, QHBoxLayout* lower)
{
    mUpperRow = upper;
    mLowerRow = lower;
}

void KXMainBrowserStatisticsViewController::awakeFromNib()
{
    // The base is woken on each call; only the part after the flag is limited to the first one.
    KUViewController::awakeFromNib();
    if (mDidAwakeFromNib)
        return;
    // The two ties, as stretch factors of the rows: general 3 : rating 2, label 3 : backup 2.
    if (mUpperRow) {
        mUpperRow->setStretch(0, kStatisticsWideStretch);
        mUpperRow->setStretch(1, kStatisticsNarrowStretch);
    }
    if (mLowerRow) {
        mLowerRow->setStretch(0, kStatisticsWideStretch);
        mLowerRow->setStretch(1, kStatisticsNarrowStretch);
    }
    mDidAwakeFromNib = true;
}
