#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

class KPFilter;

// The descriptor keys of the exported-keys table, as the platform names them.
inline const QString kKPFilterGeneratorExportedKey = QStringLiteral("CIFilterGeneratorExportedKey");
inline const QString kKPFilterGeneratorExportedKeyTargetObject = QStringLiteral("CIFilterGeneratorExportedKeyTargetObject");
inline const QString kKPFilterGeneratorExportedKeyName = QStringLiteral("CIFilterGeneratorExportedKeyName");

// A graph of filters: keys of one filter connected to keys of another, and inner keys exported
// under outer names. It records the graph; it renders nothing. Not thread-safe.
class KPFilterGenerator
{
public:
    struct Connection
    {
        std::shared_ptr<KPFilter> source;
        QString sourceKey;
        std::shared_ptr<KPFilter> target;
        QString targetKey;
    };
    struct Export
    {
        QString key;
        std::shared_ptr<KPFilter> targetObject;
        QString exportedName;
    };

    void connectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                       const std::shared_ptr<KPFilter>& target, const QString& targetKey);
    void disconnectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                          const std::shared_ptr<KPFilter>& target, const QString& targetKey);
    // An empty name exports the key under its own name.
    void exportKey(const QString& key, const std::shared_ptr<KPFilter>& targetObject, const QString& exportedName = {});
    // Removes every export under the name.
    void removeExportedKey(const QString& exportedName);

    const QList<Connection>& connections() const { return mConnections; }
    // Every export in export order, names exported more than once included.
    const QList<Export>& exports() const { return mExports; }
    // The export that a name resolves to: its first export, in export order; null for none.
    const Export* exportNamed(const QString& exportedName) const;
    // Exported name → descriptor {exported key, target object (a shared KPFilter), exported
    // name}, each name with the export it resolves to.
    QVariantMap exportedKeys() const;

private:
    QList<Connection> mConnections;
    QList<Export> mExports;
};
