#pragma once

#include "platform/ui/KPWindowController.h"
#include "shared/shell/KXMainWindow.h"

#include <QSizeF>
#include <memory>

class KXSideTabController;

// The library window: a main window whose heads-up panels stop following it while the player
// is in full screen.
class KXXandorackMainWindow : public KXMainWindow
{
public:
    using KXMainWindow::KXMainWindow;
    bool shouldUpdateChildWindowPositions() const override;

protected:
    // Closing the library window asks to quit: there is no other way back to it.
    void closeEvent(QCloseEvent* event) override;
};

// The controller of the library window, a process-wide singleton made on first call on the
// main thread, over the layout "MainWindow" (main buttons and the toolbar area above the four
// split views of KXMainTabController, whose outlets it fills).
class KXLibraryWindowController : public KPWindowController
{
    KP_OBJECT(KXLibraryWindowController)
    struct SingletonTag
    {
    };

public:
    static KXLibraryWindowController& sharedController();
    explicit KXLibraryWindowController(SingletonTag);
    ~KXLibraryWindowController() override;

    QString windowNibName() const override { return QStringLiteral("MainWindow"); }
    KXXandorackMainWindow* mainWindow();

    // The resize rule: at least as wide as the main tab controller's minimum window size, the
    // proposed height unchanged.
    static QSizeF windowWillResizeToSize(const QSizeF& proposed);

    KXSideTabController* leftSideTabController() const { return mLeft.get(); }
    KXSideTabController* rightSideTabController() const { return mRight.get(); }
    // The side tab bars, made by the layout.
    void setSideTabControllers(std::unique_ptr<KXSideTabController> left, std::unique_ptr<KXSideTabController> right);

protected:
    void windowDidLoad() override;

private:
    std::unique_ptr<KXSideTabController> mLeft;
    std::unique_ptr<KXSideTabController> mRight;
};
