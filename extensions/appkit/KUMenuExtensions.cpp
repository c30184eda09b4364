/*
 * Makes menu items that start without a shortcut, and supplies the font for embossed text.
 */
#include "extensions/appkit/KUMenuExtensions.h"

#include "platform/ui/KPAction.h"
#include "platform/ui/KPFonts.h"

#include <QMenu>

KPAction* KUMenuExtensions::itemWithTitle(const QString& title, const QString& action, QObject* parent)
{
    auto* item = new KPAction(title, action, parent);
    item->setShortcut(QKeySequence());
    return item;
}

// The menu becomes the item's parent and so deletes it; without a menu no item is made.
KPAction* KUMenuExtensions::addItemWithTitle(QMenu* menu, const QString& title, const QString& action)
{
    if (!menu)
        return nullptr;
    KPAction* item = itemWithTitle(title, action, menu);
    menu->addAction(item);
    return item;
}

QFont KUFontExtensions::defaultEmbossedFont()
{
    // "Helvetica Neue" is in the fonts table, so the answer is always there.
    return *KPFonts::fontNamed(QStringLiteral("Helvetica Neue"), 45);
}
