/*
 * Looks up a view's columns through KPTableColumns, in two directions. One function turns
 * identifiers into columns; the other gives each column a key, sorts the pairs by key and returns
 * just the identifiers, in a form the first function takes.
 */
#include "app/browser/KXTableExtensions.h"

#include "logging/KULogger.h"
#include "platform/ui/KPTableColumn.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace {
const QString kKXBrowserModule = QStringLiteral("xandorack");
} // namespace

QList<KPTableColumn*> KXTableExtensions::columnsForIdentifiers(QAbstractItemView* table, const QStringList& identifiers)
{
    QList<KPTableColumn*> columns;
    const KPTableColumns& all = KPTableColumns::of(table);
    for (const QString& identifier : identifiers) {
        if (KPTableColumn* column = all.tableColumnWithIdentifier(identifier))
            columns.append(column);
    }
    return columns;
}

std::optional<QStringList> KXTableExtensions::tableColumnIdentifiersSortedByColumnTitle(QAbstractItemView* table)
{
    struct Keyed
    {
        QString key;
        QString identifier;
    };
    QList<Keyed> keyed;
    QSet<QString> taken;
    for (const KPTableColumn* column : KPTableColumns::of(table).tableColumns()) {
        QString key = column->headerTitle();
        if (key.isEmpty()) {
            // An untitled column still takes part in the duplicate check, with its identifier as
            // key, so it also clashes with a column whose title is that same text.
            KU_LOG_FUNCTION(0, "error", kKXBrowserModule,
                            QStringLiteral("Table column doesn't have a name, using identifier"));
            key = column->identifier();
        }
        // Runs before a blank title is swapped for its tooltip, so a second column titled " " ends
        // the call even when the tooltips differ.
        if (taken.contains(key)) {
            KU_LOG_FUNCTION(0, "error", kKXBrowserModule, QStringLiteral("Duplicate table column name"));
            return std::nullopt;
        }
        taken.insert(key);
        if (key == QStringLiteral(" "))
            key = column->headerToolTip();
        if (!key.isEmpty())
            keyed.append({key, column->identifier()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The duplicate check is case-sensitive but this comparison is not: "Name" and "name" both get
    // here and can compare equal, and the stable sort then keeps their column order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const Keyed& a, const Keyed& b) { return collator.compare(a.key, b.key) < 0; });
    QStringList identifiers;
    identifiers.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        identifiers.append(entry.identifier);
    return identifiers;
}
