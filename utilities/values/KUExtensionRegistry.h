#pragma once

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class KPBundle;

// The bundle information key of the role declarations: role name to the role's information.
inline const QString KUExtensionsKey = QStringLiteral("KUExtensions");
// The key of the class name in a role's information.
inline const QString KUExtensionClassNameKey = QStringLiteral("KUClassName");

// Which class plays which role. Each bundle declares roles in its information dictionary under
// "KUExtensions"; the main bundle's declarations win over everything, and two other bundles
// that declare one role are refused. Lower libraries create objects of higher ones through it
// without linking against them.
//
// The shared registry reads the bundles registered when it is first asked for, once; bundles
// registered later are never read. Its tables never change afterwards, so it may be asked from
// any thread. Creating it by class name yields the same instance.
class KUExtensionRegistry : public KPObject
{
    KP_OBJECT(KUExtensionRegistry)

public:
    // The main bundle's declarations and those of all other bundles.
    struct Tables
    {
        QVariantMap mainExtensionInfo;
        QVariantMap minorExtensionInfo;
    };

    // Created with its tables on first use. A malformed declaration or a duplicate role raises
    // the internal-inconsistency exception here; no registry remains, and the next call tries
    // again.
    static KUExtensionRegistry& sharedRegistry();
    // The shared registry's answers.
    static KPObjectRef sharedInstanceForRole(const QString& role);
    static std::optional<KPClassRegistry::ClassInfo> sharedClassForRole(const QString& role);
    static QString sharedClassNameForRole(const QString& role);

    // The bundle's "KUExtensions" after checking its form; none when the bundle has no such key.
    // A null bundle raises the invalid-argument exception "bundle must not be nil".
    static std::optional<QVariantMap> loadExtensionInfoFromBundle(const KPBundle* bundle);
    static std::optional<QVariantMap> extensionInfoFromInfoDictionary(const QVariantMap& infoDictionary);
    // The loading rule over declarations already read: the main bundle's roles first; the other
    // bundles' roles in order, skipping those of the main bundle, refusing one declared twice.
    static Tables collectExtensionInfo(const QVariantMap& mainExtensions,
                                       const QList<QVariantMap>& otherExtensions);

    // The main bundle's information for the role, else another bundle's, else none.
    std::optional<QVariantMap> extensionInfoForRole(const QString& role) const;
    // The role's "KUClassName", or a null string.
    QString classNameForRole(const QString& role) const;
    // The registered class of that name, or none.
    std::optional<KPClassRegistry::ClassInfo> classForRole(const QString& role) const;
    // A new instance of the role's class on every request (a singleton class gives its shared
    // instance); null when the role has no class. A null role raises the invalid-argument
    // exception "role must not be nil".
    KPObjectRef instanceForRole(const QString& role) const;

    QVariantMap mainExtensionInfo() const { return mTables.mainExtensionInfo; }
    QVariantMap minorExtensionInfo() const { return mTables.minorExtensionInfo; }
    bool extensionInfosLoaded() const { return mLoaded; }

    KUExtensionRegistry(const KUExtensionRegistry&) = delete;
    KUExtensionRegistry& operator=(const KUExtensionRegistry&) = delete;

private:
    KUExtensionRegistry();
    ~KUExtensionRegistry() override;
    // Reads the registered bundles, once.
    void loadExtensions();

    Tables mTables;
    bool mLoaded = false;
};
