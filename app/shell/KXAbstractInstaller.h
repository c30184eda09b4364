#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <QVariantMap>

// Installs items that the program carries in its install data into the folders that an
// installer configuration names: <install data>/<installConfigurationFileName()>/config.plist
// with "items" (each "sourcePath", "destinationPath", "possibleDestinationPaths"; "~" is the
// home folder) and the texts of the install and update questions. The install data is
// share/korvane/InstallData of the install tree. Subclasses name the configuration, read an
// item's version and compare two versions. Installed state is found on disk each time.
class KXAbstractInstaller : public KPObject
{
    KP_OBJECT(KXAbstractInstaller)
public:
    KXAbstractInstaller();
    ~KXAbstractInstaller() override;
    // Reads config.plist of installDataPath() (empty when it is missing or unreadable); each
    // subclass's constructor calls it once its name is known.
    void loadInstallationConfiguration();

    QVariantMap installationConfiguration() const { return mInstallationConfiguration; }
    void setInstallationConfiguration(const QVariantMap& configuration) { mInstallationConfiguration = configuration; }

    // The folder holding one folder per configuration; tests point it elsewhere (empty: the
    // install tree's).
    static QString installDataFolder();
    static void setInstallDataFolder(const QString& folder);
    QString installDataPath() const;

    // YES for an empty or missing item list.
    bool isInstalled() const;
    bool isUpToDate() const;
    bool isItemInstalled(const QVariantMap& item) const;
    bool isItemUpToDate(const QVariantMap& item) const;
    // Installs every item that is not up to date, stopping at the first failure.
    bool install();
    bool installItem(const QVariantMap& item);
    // Asks, installs and reports through the presenter.
    void runInstaller();

    virtual QString installConfigurationFileName() const { return QString(); }
    // Invalid when unreadable; the base answers 1 for every path.
    virtual QVariant versionOfItemAtPath(const QString& path) const;
    // Negative, zero or positive as the available version orders before, with or after the
    // installed one. The base compares numbers.
    virtual int compareVersions(const QVariant& available, const QVariant& installed) const;
    virtual void finishedInstallation() {}

    // "skip<name>Installer".
    QString dontShowAgainDefaultsKey() const;

protected:
    // The file operations of an installation (a removal that fails is the case tests need).
    virtual bool removeItemAtPath(const QString& path, QString* error);
    virtual bool copyItemAtPath(const QString& source, const QString& target, QString* error);

private:
    QVariantList items() const;
    QVariantMap mInstallationConfiguration;
};
