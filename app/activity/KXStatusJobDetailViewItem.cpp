/*
 * Holds the lines, identifier and icon of a job in the base object's keyed storage instead of in
 * members. The constructor declares each key with an empty default, and the accessors then read
 * and write through the same keys. isEqual() looks at the identifier alone, so items with
 * different texts can stand for the same job.
 */
#include "app/activity/KXStatusJobDetailViewItem.h"

namespace {
// The three line keys must keep these spellings, because the detail view controller observes them
// by name.
const QString kKXFirstLineKey = QStringLiteral("firstLine");
const QString kKXSecondLineKey = QStringLiteral("secondLine");
const QString kKXThirdLineKey = QStringLiteral("thirdLine");
const QString kKXIdentifierKey = QStringLiteral("identifier");
const QString kKXIconKey = QStringLiteral("icon");
} // namespace

KXStatusJobDetailViewItem::KXStatusJobDetailViewItem()
{
    // The default is a null string, which isEqual() takes as having no identifier.
    for (const QString& key : {kKXFirstLineKey, kKXSecondLineKey, kKXThirdLineKey, kKXIdentifierKey})
        declareStoredKey(key, QString());
    declareStoredKey(kKXIconKey, QImage());
}

QString KXStatusJobDetailViewItem::firstLine() const
{
    return storedValue(kKXFirstLineKey).toString();
}
void KXStatusJobDetailViewItem::setFirstLine(const QString& line)
{
    setStoredValue(kKXFirstLineKey, line);
}
QString KXStatusJobDetailViewItem::secondLine() const
{
    return storedValue(kKXSecondLineKey).toString();
}
void KXStatusJobDetailViewItem::setSecondLine(const QString& line)
{
    setStoredValue(kKXSecondLineKey, line);
}
QString KXStatusJobDetailViewItem::thirdLine() const
{
    return storedValue(kKXThirdLineKey).toString();
}
void KXStatusJobDetailViewItem::setThirdLine(const QString& line)
{
    setStoredValue(kKXThirdLineKey, line);
}
QString KXStatusJobDetailViewItem::identifier() const
{
    return storedValue(kKXIdentifierKey).toString();
}
void KXStatusJobDetailViewItem::setIdentifier(const QString& identifier)
{
    setStoredValue(kKXIdentifierKey, identifier);
}
QImage KXStatusJobDetailViewItem::icon() const
{
    return storedValue(kKXIconKey).value<QImage>();
}
void KXStatusJobDetailViewItem::setIcon(const QImage& icon)
{
    setStoredValue(kKXIconKey, icon);
}

bool KXStatusJobDetailViewItem::isEqual(const KXStatusJobDetailViewItem* other) const
{
    const QString mine = identifier();
    // Tests for null, not for empty: two items whose identifier was set to "" are equal, two that
    // never had one are not.
    return other && !mine.isNull() && other->identifier() == mine;
}
