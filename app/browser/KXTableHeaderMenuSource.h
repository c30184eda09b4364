#pragma once

#include "platform/core/KPObject.h"

#include <QString>

class QAction;
class QMenu;

// Posted with the header menu as object whenever a table header menu is rebuilt.
inline const QString KXTableHeaderMenuDidChangeNotification = QStringLiteral("KXTableHeaderMenuDidChangeNotification");

// What the layout menu button needs of a table's header menu controller: the header menu, its
// rebuild notification and the item of the active layout. "activatedLayoutMenuItem" announces
// its changes (the value is the item as a QObject pointer, none while no layout is active).
class KXTableHeaderMenuSource : public KPObject
{
    KP_OBJECT(KXTableHeaderMenuSource)
public:
    static inline const QString activatedLayoutMenuItemKey = QStringLiteral("activatedLayoutMenuItem");

    virtual QMenu* tableHeaderMenu() const = 0;
    virtual QAction* activatedLayoutMenuItem() const = 0;

    QVariant valueForKey(const QString& key) const override;
};
