#include "app/exchange/KXMainExportViewController.h"

#include "app/shell/KXEmptyPane.h"
#include "platform/ui/KPLayouts.h"

#include <QWidget>

namespace {
const KPLayoutRegistration kKXMainExportViewLayout("MainExportView", [](KPResponder&) {
    return kxEmptyThemedPane(QStringLiteral("exportView"), QStringLiteral("Export"));
});
} // namespace
