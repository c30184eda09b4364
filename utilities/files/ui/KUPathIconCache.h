#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>

class KUPath;

// The 16 × 16 icons of path labels, looked up in the workspace (QFileIconProvider) once per
// volume, folder and kind of item, then kept. Main thread only, as the icon provider is.
class KUPathIconCache
{
public:
    KUPathIconCache();
    virtual ~KUPathIconCache();
    KUPathIconCache(const KUPathIconCache&) = delete;
    KUPathIconCache& operator=(const KUPathIconCache&) = delete;

    static KUPathIconCache& shared();

    // The generic drive image for a mount path that is not there.
    QImage volumeIcon(const QString& mountPath);
    // The folder's workspace icon, the generic folder image when nothing is there.
    QImage folderIcon(const QString& folderPath);
    // The item's workspace icon: folders as folders (the generic image when missing), files by
    // their extension, whether or not they exist. Each path is looked at once.
    QImage itemIcon(const KUPath& path);

    // Workspace look-ups made so far.
    int lookupCount() const { return mLookups; }
    void clear();

protected:
    enum class Generic { None, Folder, Drive };
    // The workspace icon of a path, or (for an empty path) the generic image of that kind.
    virtual QImage workspaceIcon(const QString& path, Generic generic);

private:
    static QImage remembered(QHash<QString, QImage>& icons, const QString& key, const std::function<QImage()>& make);
    QImage generic(Generic kind);
    QImage lookUp(const QString& path, Generic generic);

    QHash<QString, QImage> mVolumeIcons; // by mount path
    QHash<QString, QImage> mFolderIcons; // by folder path
    QHash<QString, QImage> mFileIcons;   // by extension
    QImage mGenericFolder;
    QImage mGenericDrive;
    int mLookups = 0;
};
