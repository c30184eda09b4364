/*
 * Supplies an empty view with a marginless row layout for the toolbar's player area. The
 * constructor loads it at once through the registered layout, which does not depend on its owner's
 * class.
 */
#include "app/browser/KXMainBrowserToolbarPlayerViewController.h"

#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QWidget>

namespace {
const KPLayoutRegistration kKXMainBrowserToolbarPlayerLayout("KXMainBrowserToolbarPlayerView", [](KPResponder&) -> QWidget* {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXMainBrowserToolbarPlayerView"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    return view;
});
} // namespace

KXMainBrowserToolbarPlayerViewController::KXMainBrowserToolbarPlayerViewController()
{
    view();
}
