/*
 * Builds the library window with its panes, title band and status strip, and ties it to the shared
 * tab, toolbar and playback controllers. The registered builder creates the widgets, gives the
 * side tab controllers and the configurator to the window controller, then passes plain pointers
 * to the main tab controller as outlets. windowDidLoad() afterwards sets up the band, starts its
 * noise on a worker, places the toolbar, fits the window on the screen and shows it. Painting
 * takes the worker's noise once and keeps it in a cache for the process. The status controllers
 * are made later, on request.
 */
#include "app/shell/KXLibraryWindowController.h"

#include "app/activity/KXStatusBarViewController.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "app/browser/KXCreateNoiseImage.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXMainToolbarViewController.h"
#include "app/shell/KXSideTabController.h"
#include "app/shell/KXUserInterfaceConfigurator.h"
#include "platform/core/KPException.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPWindowMenu.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIMenuButton.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <future>

namespace {
constexpr int kKXDividerThickness = 1;
constexpr int kKXSegmentedControlHeight = 26;
// Set by the constructor and not cleared again, so a second controller is refused even if the
// first were gone.
bool sKXLibraryWindowControllerMade = false;

// Makes an empty pane without margins whose object name serves later lookups. It has no parent
// yet; the layout or split view it is added to becomes responsible for it.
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
    return split;
}

// A side area: the segmented control in a gradient strip above the tab view.
QWidget* kxSideArea(KXSideTabController& controller, const char* name)
{
    auto* area = new QWidget;
    area->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new KIGradientBox;
    strip->setObjectName(QStringLiteral("%1SegmentStrip").arg(QString::fromLatin1(name)));
    strip->fillStartingColor = KIColorizer::colorForIdentifier(QStringLiteral("tabBar.start")).value<QColor>();
    strip->fillEndingColor = KIColorizer::colorForIdentifier(QStringLiteral("tabBar.end")).value<QColor>();
    strip->bottomBorderColor = KIColorizer::colorForIdentifier(QStringLiteral("tabBar.bottom")).value<QColor>();
    strip->drawsBottomBorder = true;
    strip->setFixedHeight(kKXSegmentedControlHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* segments = new QWidget;
    // Both side areas use this name and "tabView", so a search from the window would meet two of
    // each. The controllers therefore get the widgets directly.
    segments->setObjectName(QStringLiteral("tabSegmentedControl"));
    // Equal stretches on both sides keep the segments centred in the strip.
    stripLayout->addStretch(1);
    stripLayout->addWidget(segments);
    stripLayout->addStretch(1);
    layout->addWidget(strip);
    auto* pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("tabView"));
    // The stretch gives the pages all the height the fixed strip leaves.
    layout->addWidget(pages, 1);
    controller.setTabSegmentedControl(segments);
    controller.setTabView(pages);
    return area;
}

// The strip along the window's bottom: the status bar's line at the left, the work information
// area at the right; the views come with installStatusArea().
QWidget* kxStatusStrip()
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("statusStrip"));
    strip->setFixedHeight(KXLibraryWindowController::kStatusStripHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    auto* statusBar = new QWidget;
    statusBar->setObjectName(QStringLiteral("statusBarSlot"));
    auto* workInformation = new QWidget;
    workInformation->setObjectName(QStringLiteral("workInformationSlot"));
    workInformation->setFixedWidth(KXLibraryWindowController::kWorkInformationWidth);
    // The status line takes the width that remains beside the fixed work information area, so a
    // wider window lengthens only the line.
    row->addWidget(statusBar, 1);
    row->addWidget(workInformation);
    return strip;
}

// The library window: the toolbar's buttons as outlets of the main tab controller, the four
// split views with both side areas, and the configurator over the dividers.
QWidget* kxBuildMainWindow(KPResponder& owner)
{
    // The builder needs this very owner, as it hands it the layout objects at the end; for any
    // other it builds nothing.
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
    // The outlets are found by object name inside the toolbar. Without a toolbar they keep their
    // initial values, and a name that is not found gives a null outlet.
    QWidget* toolbar = KXMainToolbarViewController::sharedController().view();
    if (toolbar) {
        outlets.leftSideTabCollapseButton =
            toolbar->findChild<QAbstractButton*>(QStringLiteral("leftSideTabCollapseButton"));
        outlets.rightSideTabCollapseButton =
            toolbar->findChild<QAbstractButton*>(QStringLiteral("rightSideTabCollapseButton"));
        outlets.mainBrowseButton = toolbar->findChild<KIRecessedButton*>(QStringLiteral("mainBrowseButton"));
        outlets.mainPrepareButton = toolbar->findChild<KIRecessedButton*>(QStringLiteral("mainPrepareButton"));
        outlets.mainColorButton = toolbar->findChild<KIRecessedButton*>(QStringLiteral("mainColorButton"));
        outlets.mainExportButton = toolbar->findChild<KIRecessedButton*>(QStringLiteral("mainExportButton"));
        outlets.mainActivityButton = toolbar->findChild<KIRecessedButton*>(QStringLiteral("mainActivityButton"));
        outlets.toolbarTargetView = toolbar->findChild<QWidget*>(QStringLiteral("toolbarTargetView"));
    }

    // The outlets take plain pointers while ownership stays here until the window is complete.
    // Moving a unique_ptr does not move the object, so these pointers still hold after the
    // hand-over.
    auto left = std::make_unique<KXSideTabController>();
    auto right = std::make_unique<KXSideTabController>();
    outlets.leftSideTabController = left.get();
    outlets.rightSideTabController = right.get();

    // The outer split holds the left column and the rest; the rest is the inner split with the
    // main view and the right column. Each column is a vertical split with a summary slot above a
    // side area.
    auto* outer = kxSplit(Qt::Horizontal, "outerSplitView");
    auto* inner = kxSplit(Qt::Horizontal, "innerSplitView");
    auto* leftSplit = kxSplit(Qt::Vertical, "leftSplitView");
    auto* rightSplit = kxSplit(Qt::Vertical, "rightSplitView");
    outlets.outerSplitView = outer;
    outlets.innerSplitView = inner;
    outlets.leftSplitView = leftSplit;
    outlets.rightSplitView = rightSplit;
    outlets.outerLeftSplitSubView = kxPane("outerLeftSplitSubView");
    outlets.outerRightSplitSubView = kxPane("outerRightSplitSubView");
    outlets.leftUpperSplitSubView = kxPane("leftUpperSplitSubView");
    outlets.leftLowerSplitSubView = kxPane("leftLowerSplitSubView");
    // The order of adding fixes each pane's index, which the sizes set further down rely on: the
    // summary is index 0, the side area index 1.
    leftSplit->addWidget(outlets.leftUpperSplitSubView);
    leftSplit->addWidget(outlets.leftLowerSplitSubView);
    outlets.leftLowerSplitSubView->layout()->addWidget(kxSideArea(*left, "leftSideArea"));
    outlets.outerLeftSplitSubView->layout()->addWidget(leftSplit);

    outlets.innerLeftSplitSubView = kxPane("innerLeftSplitSubView");
    outlets.innerRightSplitSubView = kxPane("innerRightSplitSubView");
    outlets.mainTargetView = kxPane("mainTargetView");
    outlets.innerLeftSplitSubView->layout()->addWidget(outlets.mainTargetView);
    // The path bar under the main view; the library tab fills it once the library is open.
    QWidget* pathBar = kxPane("pathBarTargetView");
    // The fixed height leaves all other room in this column to the main view above it.
    pathBar->setFixedHeight(22);
    outlets.innerLeftSplitSubView->layout()->addWidget(pathBar);
    outlets.rightUpperSplitSubView = kxPane("rightUpperSplitSubView");
    outlets.rightLowerSplitSubView = kxPane("rightLowerSplitSubView");
    rightSplit->addWidget(outlets.rightUpperSplitSubView);
    rightSplit->addWidget(outlets.rightLowerSplitSubView);
    outlets.rightLowerSplitSubView->layout()->addWidget(kxSideArea(*right, "rightSideArea"));
    outlets.innerRightSplitSubView->layout()->addWidget(rightSplit);
    // The main view must come first, since the closed layout below gives index 0 the full width.
    inner->addWidget(outlets.innerLeftSplitSubView);
    inner->addWidget(outlets.innerRightSplitSubView);
    outlets.outerRightSplitSubView->layout()->addWidget(inner);
    outer->addWidget(outlets.outerLeftSplitSubView);
    outer->addWidget(outlets.outerRightSplitSubView);
    // The panes by the names a user knows them by.
    const std::pair<QWidget*, const char*> panes[] = {
        {outlets.leftLowerSplitSubView, "Left Sidebar"}, {outlets.rightLowerSplitSubView, "Right Sidebar"},
        {outlets.leftUpperSplitSubView, "Left Summary"}, {outlets.rightUpperSplitSubView, "Right Summary"},
        {outlets.mainTargetView, "Main View"},           {pathBar, "Path Bar"}};
    for (const auto& [pane, name] : panes)
        pane->setAccessibleName(QString::fromLatin1(name));
    // The main actions bar's strip under the title band; the start-up places the bar in it.
    QWidget* actionsBar = kxPane("mainActionsBarSlot");
    actionsBar->setAccessibleName(QStringLiteral("Main Actions"));
    layout->addWidget(actionsBar);
    // Only the split views stretch, so a taller window adds nothing to the actions bar or the
    // status strip.
    layout->addWidget(outer, 1);
    QWidget* statusStrip = kxStatusStrip();
    statusStrip->setAccessibleName(QStringLiteral("Status"));
    layout->addWidget(statusStrip);

    // The configurator gets all four split views before it is woken, so that its awakeFromNib()
    // finds them in place.
    auto configurator = std::make_unique<KXUserInterfaceConfigurator>();
    configurator->setPrimarySplitView(outer);
    configurator->setSecondarySplitView(inner);
    configurator->setLeftSplitView(leftSplit);
    configurator->setRightSplitView(rightSplit);
    configurator->awakeFromNib();

    // Laid out closed: both sidebars collapsed, the summary slots empty; the main tab
    // controller's awakeFromNib opens what the defaults ask for.
    window->resize(1280, 800);
    // A size of 0 collapses a pane. QSplitter shares out its real length in proportion when the
    // sum differs, so 0 and 756 give the lower pane everything at whatever height the column gets.
    outer->setSizes({0, 1280});
    inner->setSizes({1280, 0});
    leftSplit->setSizes({0, 756});
    rightSplit->setSizes({0, 756});
    window->awakeFromNib();
    // Ownership passes before the outlets do, so the side tab controllers have their lasting owner
    // when the main tab controller receives the pointers.
    controller->setLayoutObjects(std::move(left), std::move(right), std::move(configurator));
    KXMainTabController::sharedController().setOutlets(outlets);
    return window;
}

// A static object, so the layout is registered during the program's static initialisation.
const KPLayoutRegistration kKXMainWindowLayout("MainWindow", kxBuildMainWindow);

// The noise of the last band size drawn, with its texture ready to blend (one band per process).
struct KXTitleBandNoise
{
    QSize size;
    QImage grey;
    QImage texture;
};

KXTitleBandNoise kxMakeTitleBandNoise(const QSizeF& size)
{
    // Runs on the worker as well as from painting, so it fills a local value and must not touch
    // the cached noise.
    KXTitleBandNoise noise;
    // The sign and the fraction are dropped: 1280.7 by -40 becomes 1280 by 40. kxTitleBandNoise()
    // compares by the same rule; if the two differed, the noise would be made anew at each paint.
    noise.size = QSize(int(std::trunc(std::fabs(size.width()))), int(std::trunc(std::fabs(size.height()))));
    noise.grey = KXCreateNoiseImage(size.width(), size.height(), KXLibraryWindowController::kNoiseFactor);
    // Converted once with the noise, so painting does not repeat it.
    noise.texture = noise.grey.convertToFormat(QImage::Format_RGB32);
    return noise;
}

// The noise of the band's size when the window loads, made on a worker until the first paint
// takes it.
std::future<KXTitleBandNoise>& kxPreparedTitleBandNoise()
{
    // Never destroyed: the destructor of a future from std::async waits for its worker, and here
    // that wait cannot hold up the program's exit.
    static auto* prepared = new std::future<KXTitleBandNoise>;
    return *prepared;
}

// The reference points to the one cached noise, which a later call with another size overwrites.
KXTitleBandNoise& kxTitleBandNoise(const QSizeF& size)
{
    static KXTitleBandNoise noise;
    if (std::future<KXTitleBandNoise>& prepared = kxPreparedTitleBandNoise(); prepared.valid())
        noise = prepared.get();
    // Noise prepared for a width of 1280 does not serve a band of 1000, so it is then made here,
    // on the calling thread.
    if (noise.size != QSize(int(std::trunc(std::fabs(size.width()))), int(std::trunc(std::fabs(size.height())))) ||
        noise.grey.isNull())
        noise = kxMakeTitleBandNoise(size);
    return noise;
}

// Room kept for the window manager's title bar and borders, which are unknown before the
// window first shows.
constexpr int kKXFrameAllowance = 48;

// The first size no larger than the screen's free area with the frame around it, the frame's
// top edge inside that area.
void kxFitWindowOnScreen(QWidget* window)
{
    // Falls back to the primary screen; with no screen at all the window keeps its size and place.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize minimum = window->minimumSize();
    // The free area limits the size first and the minimum is applied last, so on a very small
    // screen the minimum wins. With 800 of free height and an allowance of 48, a window of 800
    // shrinks to 752 unless its minimum is larger.
    const int width = std::max(minimum.width(), std::min(window->width(), free.width()));
    const int height = std::max(minimum.height(), std::min(window->height(), free.height() - kKXFrameAllowance));
    window->resize(width, height);
    // Centres what is left: on a free area of 1920 by 1080, a window of 1280 by 800 moves in by
    // 320 and down by 116. The lower bound of 0 keeps the top left corner in view when the window
    // is too large.
    window->move(free.x() + std::max(0, (free.width() - width) / 2),
                 free.y() + std::max(0, (free.height() - height - kKXFrameAllowance) / 2));
}

QColor kxToolbarColor(const QString& key)
{
    return KIColorizer::colorForIdentifier(key).value<QColor>();
}
} // namespace

void KXXandorackMainWindow::awakeFromNib()
{
    QPalette palette = this->palette();
    // An even grey, 175 of 255 in each channel.
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.686275f, 0.686275f, 0.686275f, 1.0f));
    setPalette(palette);
    setAutoFillBackground(true);
}

bool KXXandorackMainWindow::shouldUpdateChildWindowPositions() const
{
    // There may be no playback view yet, which counts as not being in full screen.
    const KXPlaybackView* view = KXPlaybackViewController::sharedController().playbackView();
    return !(view && view->isInFullScreenMode());
}

void KXXandorackMainWindow::closeEvent(QCloseEvent* event)
{
    // Qt hides a window whose close event is accepted, so the event is refused in every case,
    // before the quit is even asked for.
    event->ignore();
    // The quit path decides; the window stays open when the quit is cancelled.
    KPApplication::shared().sendAction(QStringLiteral("terminate:"));
}

KXLibraryWindowController& KXLibraryWindowController::sharedController()
{
    // The thread is checked in debug builds only; callers have to keep to the rule themselves.
    Q_ASSERT(KPMainThread::isMainThread());
    // Made on the first call and never deleted, so no destructor runs during the teardown of
    // static objects.
    static auto* instance =
        new std::shared_ptr<KXLibraryWindowController>(std::make_shared<KXLibraryWindowController>(SingletonTag{}));
    return **instance;
}

KXLibraryWindowController::KXLibraryWindowController(SingletonTag)
{
    if (sKXLibraryWindowControllerMade)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("A second library window controller; use sharedController()."));
    sKXLibraryWindowControllerMade = true;
}

// Defined here, where the classes held by the unique_ptr members are complete, as deleting them
// requires.
KXLibraryWindowController::~KXLibraryWindowController() = default;

void KXLibraryWindowController::installStatusArea()
{
    KXXandorackMainWindow* window = mainWindow();
    // The second controller doubles as the mark that the area is installed, so further calls
    // change nothing. Without a window nothing is made, and a later call tries again.
    if (!window || mWorkInformation)
        return;
    // Each view gets its slot before its controller is woken, so awakeFromNib() already has a
    // target view.
    const auto place = [window](KUViewController& controller, const char* slot) {
        controller.setTargetView(window->findChild<QWidget*>(QString::fromLatin1(slot)));
        controller.awakeFromNib();
    };
    mStatusBar = std::make_unique<KXStatusBarViewController>();
    place(*mStatusBar, "statusBarSlot");
    mWorkInformation = std::make_unique<KXWorkInformationViewController>();
    place(*mWorkInformation, "workInformationSlot");
}

KXStatusBarViewController* KXLibraryWindowController::statusBarViewController()
{
    // Installs both views on first use; the answer is null as long as there is no window.
    installStatusArea();
    return mStatusBar.get();
}

KXWorkInformationViewController* KXLibraryWindowController::workInformationViewController()
{
    installStatusArea();
    return mWorkInformation.get();
}

KXXandorackMainWindow* KXLibraryWindowController::mainWindow()
{
    // An unchecked cast that holds because kxBuildMainWindow() makes exactly this type; another
    // window class there would break it.
    return static_cast<KXXandorackMainWindow*>(window());
}

QSizeF KXLibraryWindowController::windowWillResizeToSize(const QSizeF& proposed)
{
    const double minimum = KXMainTabController::sharedController().minimumWindowSize().width();
    // Only the width has a lower limit. With a minimum of 1000, a proposed 900 by 500 becomes 1000
    // by 500.
    return QSizeF(std::max(proposed.width(), minimum), proposed.height());
}

void KXLibraryWindowController::setLayoutObjects(std::unique_ptr<KXSideTabController> left,
                                                 std::unique_ptr<KXSideTabController> right,
                                                 std::unique_ptr<KXUserInterfaceConfigurator> configurator)
{
    // The main tab controller holds plain pointers to both side controllers, so replacing them
    // here needs new outlets there as well.
    mLeft = std::move(left);
    mRight = std::move(right);
    mConfigurator = std::move(configurator);
}

QImage KXLibraryWindowController::titleBandNoise(const QSizeF& size)
{
    // Uses the same cache as painting, so for the size last painted it gives the very noise on
    // screen, while another size replaces the cached one.
    return kxTitleBandNoise(size).grey;
}

void KXLibraryWindowController::drawTitleBand(QPainter& painter, bool, const QRectF& rect, const QPainterPath& outline)
{
    // The clip, opacity, composition mode and transform all change below, and the caller gets its
    // painter back without them.
    painter.save();
    // Intersecting keeps any clip the caller has already set.
    painter.setClipPath(outline, Qt::IntersectClip);
    QLinearGradient gradient(QPointF(rect.left(), rect.top()), QPointF(rect.left(), rect.bottom()));
    // With y pointing up, rect.top() is the smallest y and thus the lower edge: the start colour
    // lies at the bottom of the band and the end colour at its top.
    gradient.setColorAt(0, kxToolbarColor(QStringLiteral("toolbar.start")));
    gradient.setColorAt(1, kxToolbarColor(QStringLiteral("toolbar.end")));
    painter.fillRect(rect, gradient);
    // y up: rect.bottom() is the maximum y, the band's top edge.
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), kxToolbarColor(QStringLiteral("toolbar.top")));
    // Two units above the lower edge, which leaves one unit of gradient between this line and the
    // bottom line drawn next.
    painter.fillRect(QRectF(rect.left(), rect.top() + 2, rect.width(), 1), kxToolbarColor(QStringLiteral("toolbar.ridge")));
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), kxToolbarColor(QStringLiteral("toolbar.bottom")));
    const KXTitleBandNoise& noise = kxTitleBandNoise(rect.size());
    if (!noise.texture.isNull()) {
        // Set only after the fills, so the overlay and its opacity apply to the noise alone, which
        // then grains the gradient and the lines together.
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.setOpacity(kNoiseOpacity);
        // An image stands upright in a y-up context: its first row at the top edge.
        painter.translate(0, rect.top() + rect.bottom());
        // Together with the translation this maps y to top + bottom - y, so the rectangle lands on
        // itself: from 0 to 40, a y of 10 becomes 30.
        painter.scale(1, -1);
        painter.drawImage(rect, noise.texture);
    }
    painter.restore();
}

QImage KXLibraryWindowController::paintedTitleBand(const QSize& size, bool drawsAsMainWindow)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so whatever the band leaves unpainted must be filled
    // first.
    image.fill(Qt::black);
    QPainter painter(&image);
    // Goes through the window class's own band painting with the same handler, so the picture
    // needs no library window.
    KPTitleBandWindow::paintTitleBand(painter, size, drawsAsMainWindow, &KXLibraryWindowController::drawTitleBand);
    return image;
}

void KXLibraryWindowController::windowDidLoad()
{
    KXXandorackMainWindow* window = mainWindow();
    // 1-4: the delegate, the band's height, the buttons left where they are, its drawing.
    setDelegate(this);
    window->setTitleBandHeight(kTitleBandHeight);
    window->setCentersWindowButtonsVertically(false);
    window->setTitleBandDrawingHandler(&KXLibraryWindowController::drawTitleBand);
    // A result still waiting is kept, since assigning over it would block until its worker ended.
    // The launch policy forces a real thread; a deferred task would run only when the first paint
    // asks for it. The width is the one before the window is fitted to the screen, and a different
    // final width makes painting create its own noise.
    if (!kxPreparedTitleBandNoise().valid())
        kxPreparedTitleBandNoise() =
            std::async(std::launch::async, kxMakeTitleBandNoise, QSizeF(window->width(), kTitleBandHeight));
    // 5: never in the Window menu.
    KPWindowMenu::setExcludedFromWindowsMenu(window, true);
    // 6: the toolbar fills the band's content view.
    QWidget* toolbar = KXMainToolbarViewController::sharedController().view();
    // The layout makes the toolbar a child of the band's content view and lets it follow each
    // resize of the band.
    if (QWidget* content = window->titleBandContentView(); content && toolbar) {
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        toolbar->setGeometry(content->rect());
        layout->addWidget(toolbar);
    } else if (toolbar) {
        // Without a content view the toolbar has no place, so it is given an empty rectangle.
        toolbar->setGeometry(QRect());
    }
    KXPlaybackViewController::sharedController().setAppWindow(window);
    // The main tab controller's actions (the toolbar's and View menu's main views and panes) in
    // the key window's chain behind this controller.
    setNextResponder(&KXMainTabController::sharedController().chainResponder());
    // Fitted before it is shown, so the window does not appear first at its full size and then
    // jump.
    kxFitWindowOnScreen(window);
    // 7: shown in front and key.
    showWindow();
}
