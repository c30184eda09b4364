#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <functional>

// The library's folders under Application Support ($XDG_DATA_HOME/Korvane/<library name>/):
// the layout other programs that open the same library rely on. Class operations only.
class KUPathUtility
{
public:
    // The host program names its library (the application answers "Xandorack3"); without a
    // provider the name is "KorvaneApplication".
    static void setLibraryNameProvider(std::function<QString()> provider);
    static QString libraryNameFromCurrentApplication();

    static QString applicationSupportFolder();
    static QString libraryDataBasePath();      // <A>/<library name>.kxdb
    static QString databaseBackupFolder();     // <A>/Backup
    static QString cachesFolder();             // <A> itself
    static QString logosFolder();              // <A>/Logos
    static QString thumbnailsFolder();         // <A>/Thumbnails
    static QString volumeIconCachesFolder();   // <A>/VolumeIcons
    static QString cacheImagePathWithVolumeUUID(const QString& uuid); // <A>/VolumeIcons/<uuid>.jpg

    // Makes sure a folder is at the path, replacing a file there. A failure is logged, shown
    // through the error presenter and ends an application; a tool simply goes on.
    static void createDirectoryAtPath(const QString& path);
    // The library folder, the caches, the thumbnails and the logos, in this order.
    static void createBasicApplicationsPaths();

    // The user-interface kit shows fatal folder errors through this.
    static void setErrorPresenter(std::function<void(const KPError&)> presenter);
};
