/*
 * Builds a tree of groups and presets from a folder of Compressor setting files. The walk turns
 * each subfolder into a group and each file with the "setting" extension into a preset element,
 * whose texts come from the parsed file. Folders are remembered by device and inode during one
 * walk, so links that lead back into the tree end there. Problems with single entries or folders
 * don't stop the walk; a folder that can't be opened is logged and contributes no children.
 */
#include "app/exchange/formats/KXCompressorPresetElement.h"

#include "app/exchange/formats/KXCompressorSettingsXMLFile.h"
#include "logging/KULogger.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

KXCompressorPresetElementRef KXCompressorPresetElement::presetWithPath(const QString& path)
{
    auto element = std::make_shared<KXCompressorPresetElement>();
    const KXCompressorSettingsXMLFile file(path);
    // A file that can't be parsed still becomes a preset element with its path; only the name,
    // description and extension keep their initial values.
    if (file.isValid()) {
        element->mName = file.name();
        element->mDescription = file.description();
        element->mFileExtension = file.fileExtension();
    }
    element->mFullPath = path;
    element->mIsPreset = true;
    return element;
}

KXCompressorPresetElementRef KXCompressorPresetElement::groupNamed(const QString& name)
{
    auto element = std::make_shared<KXCompressorPresetElement>();
    element->mName = name;
    return element;
}

QString KXCompressorPresetElement::attributedDescription() const
{
    return kpFormat("%@\n%@", mName, mDescription);
}

QString KXCompressorPresetElement::groupDescription(int groups, int settings)
{
    // The plural starts above one: 2 groups and 1 setting give "2 Groups, 1 Setting". A count of
    // zero is left out, and two zeros give a null string.
    const QString groupSuffix = groups > 1 ? QStringLiteral("s") : QString();
    const QString settingSuffix = settings > 1 ? QStringLiteral("s") : QString();
    if (groups > 0 && settings > 0)
        return QStringLiteral("%1 Group%2, %3 Setting%4").arg(groups).arg(groupSuffix).arg(settings).arg(settingSuffix);
    if (settings > 0)
        return QStringLiteral("%1 Setting%2").arg(settings).arg(settingSuffix);
    if (groups > 0)
        return QStringLiteral("%1 Group%2").arg(groups).arg(groupSuffix);
    return QString();
}

namespace KXCompressorPresets {

namespace {

using KXFolderIdentity = std::pair<dev_t, ino_t>;

// Adds the contents of the folder to the group and calls itself for subfolders. The walked set is
// shared by the whole recursion, so a folder reachable by two paths appears only where it is met
// first.
void kxAddPresets(const QString& folder, KXCompressorPresetElement& group, std::set<KXFolderIdentity>& walked)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat folderInfo = {};
    // The folder is recorded before its entries are read, so a link inside it that points back to
    // it is recognised. If stat fails, the code goes on to opendir.
    if (::stat(native.constData(), &folderInfo) == 0 && !walked.insert({folderInfo.st_dev, folderInfo.st_ino}).second)
        return;
    DIR* directory = ::opendir(native.constData());
    if (!directory) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"),
                        kpFormat("can't add Compressor presets at directory %@: %@", folder,
                                 QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // The entries in the order the file system gives them, hidden ones included.
    QStringList entries;
    // The names are collected and the directory is closed before any recursion, so a deep tree
    // doesn't hold one open directory for each level.
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(directory);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& entry : entries) {
        const QString path = prefix + entry;
        struct stat info = {};
        // stat follows links, so a linked folder or file is treated like its target.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue; // a dangling link
        if (S_ISDIR(info.st_mode)) {
            // The called function would return early for such a folder too, but by then an empty
            // group would be added to the parent; checking here avoids that.
            if (walked.count({info.st_dev, info.st_ino}))
                continue; // walked already: a link back into the tree
            auto child = KXCompressorPresetElement::groupNamed(entry);
            kxAddPresets(path, *child, walked);
            int groups = 0;
            int settings = 0;
            // Counts direct children only, which is why it runs after the recursive call has
            // filled the child. Presets inside a nested group don't add to the number shown for
            // this one.
            for (const KXCompressorPresetElementRef& grandchild : child->children())
                ++(grandchild->isPreset() ? settings : groups);
            child->setDescription(KXCompressorPresetElement::groupDescription(groups, settings));
            group.addChild(child);
        } else {
            const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
            // The dot must not be the first character, so a file named just ".setting" is ignored.
            // The comparison is case-sensitive: "a.b.setting" is taken, "a.SETTING" is not.
            if (dot > 0 && QStringView(entry).mid(dot + 1) == QLatin1String("setting"))
                group.addChild(KXCompressorPresetElement::presetWithPath(path));
        }
    }
}

} // namespace

QString presetsFolderPath()
{
    const QString configured =
        KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("compressorPresetsFolderPath"));
    // An empty setting counts as unset. A configured path is returned without checking that it
    // exists, so the default folder doesn't step in for a wrong one.
    if (!configured.isEmpty())
        return configured;
    return QDir(KPFolders::applicationSupportDirectory()).absoluteFilePath(QStringLiteral("Compressor"));
}

KXCompressorPresetElementRef scanFolder(const QString& folder)
{
    // The root stands for the folder itself and gets no name. The result is never null; a folder
    // that can't be opened gives a root without children.
    auto root = std::make_shared<KXCompressorPresetElement>();
    addPresetsFromDirectory(folder, *root);
    return root;
}

void addPresetsFromDirectory(const QString& folder, KXCompressorPresetElement& group)
{
    // The set lives for one call, so adding the same folder to a group twice lists its presets
    // twice.
    std::set<KXFolderIdentity> walked;
    kxAddPresets(folder, group, walked);
}

} // namespace KXCompressorPresets
