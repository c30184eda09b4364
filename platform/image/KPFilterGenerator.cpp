/*
 * Keeps two ordered lists, the connections between filters and the exports of inner keys, and
 * never touches the filters themselves. Adding appends without a check, so duplicates are kept,
 * and removing drops every match. Looking a name up, alone or as a table, picks its first export,
 * so the two lookups agree.
 */
#include "platform/image/KPFilterGenerator.h"

#include "platform/image/KPFilter.h"

void KPFilterGenerator::connectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                                      const std::shared_ptr<KPFilter>& target, const QString& targetKey)
{
    mConnections.append({source, sourceKey, target, targetKey});
}

void KPFilterGenerator::disconnectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                                         const std::shared_ptr<KPFilter>& target, const QString& targetKey)
{
    // Filters compare by pointer, so an equal but separate filter does not match.
    mConnections.removeIf([&](const Connection& connection) {
        return connection.source == source && connection.sourceKey == sourceKey && connection.target == target &&
               connection.targetKey == targetKey;
    });
}

void KPFilterGenerator::exportKey(const QString& key, const std::shared_ptr<KPFilter>& targetObject,
                                  const QString& exportedName)
{
    mExports.append({key, targetObject, exportedName.isEmpty() ? key : exportedName});
}

void KPFilterGenerator::removeExportedKey(const QString& exportedName)
{
    mExports.removeIf([&](const Export& entry) { return entry.exportedName == exportedName; });
}

const KPFilterGenerator::Export* KPFilterGenerator::exportNamed(const QString& exportedName) const
{
    // The result points into mExports, so it holds only until that list next changes.
    for (const Export& entry : mExports)
        if (entry.exportedName == exportedName)
            return &entry;
    return nullptr;
}

QVariantMap KPFilterGenerator::exportedKeys() const
{
    QVariantMap table;
    for (const Export& entry : mExports) {
        // Skipping a name already in the table keeps its first export; a plain insert would leave
        // the last one.
        if (table.contains(entry.exportedName))
            continue;
        table.insert(entry.exportedName,
                     QVariantMap{{kKPFilterGeneratorExportedKey, entry.key},
                                 {kKPFilterGeneratorExportedKeyTargetObject, QVariant::fromValue(entry.targetObject)},
                                 {kKPFilterGeneratorExportedKeyName, entry.exportedName}});
    }
    return table;
}
