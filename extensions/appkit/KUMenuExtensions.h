#pragma once

#include <QFont>
#include <QString>

class KPAction;
class QMenu;
class QObject;

// NSMenuItem(KXExtension) and NSMenu(KXExtension): items with a title, an action and no key
// equivalent.
namespace KUMenuExtensions {
KPAction* itemWithTitle(const QString& title, const QString& action, QObject* parent = nullptr);
// The new item, owned by the menu.
KPAction* addItemWithTitle(QMenu* menu, const QString& title, const QString& action);
} // namespace KUMenuExtensions

// NSFont(KUExtensions): "Helvetica Neue" at 45 points.
namespace KUFontExtensions {
QFont defaultEmbossedFont();
}
