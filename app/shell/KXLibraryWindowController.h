#pragma once

#include "platform/ui/KPWindowController.h"
#include "shared/shell/KXMainWindow.h"

#include <QSizeF>
#include <memory>

class KXSideTabController;
class KXStatusBarViewController;
class KXWorkInformationViewController;
class KXUserInterfaceConfigurator;
class QImage;
class QPainter;
class QPainterPath;
class QRectF;

// The library window: a main window on a mid-grey background (175/255) whose heads-up panels
// stop following it while the player is in full screen.
class KXXandorackMainWindow : public KXMainWindow
{
public:
    using KXMainWindow::KXMainWindow;
    // The window's set-up once its layout is built: the background colour.
    void awakeFromNib();
    bool shouldUpdateChildWindowPositions() const override;

protected:
    // Closing the library window asks to quit: there is no other way back to it.
    void closeEvent(QCloseEvent* event) override;
};

// The controller of the library window, a process-wide singleton made on first call on the
// main thread (constructing a second one raises an internal-inconsistency exception), over the layout "MainWindow": the four
// split views of KXMainTabController, whose outlets it fills, below a title band of 100 pixels
// that carries the main toolbar and is painted by drawTitleBand(). It is the window's delegate;
// the window stays out of the Window menu.
class KXLibraryWindowController : public KPWindowController, public KPWindowDelegate
{
    KP_OBJECT(KXLibraryWindowController)
    struct SingletonTag
    {
    };

public:
    static constexpr int kTitleBandHeight = 100;
    static constexpr double kNoiseFactor = 0.2;
    static constexpr double kNoiseOpacity = 0.075;
    static constexpr int kStatusStripHeight = 80;
    static constexpr int kWorkInformationWidth = 340;

    static KXLibraryWindowController& sharedController();
    explicit KXLibraryWindowController(SingletonTag);
    ~KXLibraryWindowController() override;

    QString windowNibName() const override { return QStringLiteral("MainWindow"); }
    KXXandorackMainWindow* mainWindow();

    // The resize rule: at least as wide as the main tab controller's minimum window size, the
    // proposed height unchanged. The window applies it as its minimum width.
    static QSizeF windowWillResizeToSize(const QSizeF& proposed);

    // The title band's drawing (y up, rect's maximum y the top edge): the gradient from
    // "toolbar.start" at the bottom to "toolbar.end" at the top, one-pixel lines of
    // "toolbar.top" along the top, "toolbar.ridge" two pixels above the bottom and
    // "toolbar.bottom" along the bottom, then the noise texture blended as overlay at 0.075.
    // Looks the same whether or not the window is main.
    static void drawTitleBand(QPainter& painter, bool drawsAsMainWindow, const QRectF& rect, const QPainterPath& outline);
    // The band of that size painted by drawTitleBand() into a new image.
    static QImage paintedTitleBand(const QSize& size, bool drawsAsMainWindow);
    // The band's noise for a size, kept per size (equal to a fresh KXCreateNoiseImage).
    static QImage titleBandNoise(const QSizeF& size);

    // The status bar and the work information area in the strip along the window's bottom, over
    // the shared selection, browser and work-state controllers: once the library is open (a
    // launch installs them after the window's first paint; the accessors install them first).
    void installStatusArea();
    KXStatusBarViewController* statusBarViewController();
    KXWorkInformationViewController* workInformationViewController();

    KXSideTabController* leftSideTabController() const { return mLeft.get(); }
    KXSideTabController* rightSideTabController() const { return mRight.get(); }
    KXUserInterfaceConfigurator* userInterfaceConfigurator() const { return mConfigurator.get(); }
    // The objects the layout makes and the controller keeps.
    void setLayoutObjects(std::unique_ptr<KXSideTabController> left, std::unique_ptr<KXSideTabController> right,
                          std::unique_ptr<KXUserInterfaceConfigurator> configurator);

protected:
    // The set-up once the layout has loaded (the controller's awakeFromNib).
    void windowDidLoad() override;

private:
    std::unique_ptr<KXSideTabController> mLeft;
    std::unique_ptr<KXSideTabController> mRight;
    std::unique_ptr<KXUserInterfaceConfigurator> mConfigurator;
    std::unique_ptr<KXStatusBarViewController> mStatusBar;
    std::unique_ptr<KXWorkInformationViewController> mWorkInformation;
};
