#include "app/exchange/reports/KXClipTableColumns.h"

#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "platform/ui/KPTableColumn.h"

namespace {
std::function<QList<KXClipTableColumn>()>& kxProvider()
{
    static std::function<QList<KXClipTableColumn>()> provider;
    return provider;
}
} // namespace

QList<KXClipTableColumn> KXClipTableColumns::currentColumns()
{
    if (kxProvider())
        return kxProvider()();
    QList<KXClipTableColumn> columns;
    KXMainBrowserOutlineView* view = KXMainBrowserViewController::sharedController().videoVersionOutlineView();
    if (!view)
        return columns;
    for (const KPTableColumn* column : KPTableColumns::of(view).tableColumns())
        columns.append({column->identifier(), column->headerTitle(), column->isHidden(), column->headerToolTip()});
    return columns;
}

void KXClipTableColumns::setColumnsProvider(std::function<QList<KXClipTableColumn>()> provider)
{
    kxProvider() = std::move(provider);
}
