/*
 * Builds gallery pages from the real controllers of the about panel, the crash report window and
 * the update banner, filled with fixed sample data. Registration passes the builder functions to
 * the gallery. Each builder makes its controller, gives it to kxGalleryWindowOf to be kept, and
 * fills in the samples once a window has come back; without a window the page is null.
 */
#include "app/shell/KXShellPeripheryGallery.h"

#include "app/shell/KXAboutPanelController.h"
#include "app/shell/KXCrashReporter.h"
#include "app/shell/KXUpdateBannerController.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QTextBrowser>

namespace {
// The pages' controllers stay for the rest of the run: the caller deletes the window, which its
// controller must not outlive in the middle of the window's own destruction.
template <typename Controller> QWidget* kxGalleryWindowOf(std::shared_ptr<Controller> controller)
{
    // The list is allocated once and never deleted, so its controllers are not released during
    // static destruction at exit either. Each call adds one entry, so a page built twice keeps two
    // controllers.
    static auto* controllers = new QList<std::shared_ptr<KPWindowController>>;
    controllers->append(controller);
    return controller->window();
}

QWidget* kxAboutPage()
{
    auto controller = std::make_shared<KXAboutPanelController>(KXAboutPanelController::SingletonTagForGallery());
    QWidget* window = kxGalleryWindowOf(controller);
    if (!window)
        return nullptr;
    // Both values are fixed rather than read from the running program, so the page looks the same
    // from build to build.
    controller->version->setText(
        KXAboutPanelController::versionLine({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3")},
                                             {QStringLiteral("CFBundleVersion"), QStringLiteral("1234")}}));
    // The year is passed in instead of being taken from the clock, which keeps the page the same
    // in later years.
    controller->copyright->setText(KXAboutPanelController::copyrightWithYear(
        QStringLiteral("Copyright © 2012-<CURRENTYEAR> Korvane. All rights reserved."), 2026));
    return window;
}

QWidget* kxCrashReporterLibraryPage()
{
    auto controller = std::make_shared<KXCrashReporterWindowController>();
    // The offer is switched on before the window is first asked for; the report's texts follow
    // once it is there.
    controller->setOffersLibrary(true);
    QWidget* window = kxGalleryWindowOf(controller);
    if (!window)
        return nullptr;
    controller->reporter().setReporterName(QStringLiteral("Dana Lee"));
    controller->reporter().setReporterEmailAddress(QStringLiteral("dit@example.com"));
    controller->reporter().setReportDescription(QStringLiteral("The copy of A001 stopped at 80 %."));
    controller->rearrangeSubviews();
    return window;
}

QWidget* kxUpdateBannerPage()
{
    auto controller =
        std::make_shared<KXUpdateBannerController>(KXUpdateBannerController::TagForGallery(), QStringLiteral("3.2"));
    QWidget* window = kxGalleryWindowOf(controller);
    if (!window)
        return nullptr;
    // The HTML is given as a string, so the page shows its text without a network.
    controller->webView->setHtml(QStringLiteral(
        "<h2>Xandorack 3.2 is here</h2><p>Faster offloads with verified copies on three destinations at once, "
        "and a new report layout.</p><p><a href=\"https://example.com/news\">Read what's new</a></p>"));
    return window;
}
} // namespace

void kxRegisterShellPeripheryGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("shell.about"), QSize(360, 220),
                     QStringLiteral("The about panel: version 2.3 (1234), the year filled in"), kxAboutPage});
    gallery.addPage({QStringLiteral("shell.crashReporter.library"), QSize(480, 420),
                     QStringLiteral("The crash report window offering to include the library, above the description"),
                     kxCrashReporterLibraryPage});
    gallery.addPage({QStringLiteral("shell.updateBanner"), QSize(520, 360),
                     QStringLiteral("The update banner showing a local news page"), kxUpdateBannerPage});
}
