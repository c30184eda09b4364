#pragma once

#include <QList>
#include <QString>
#include <memory>

class KXCompressorPresetElement;
using KXCompressorPresetElementRef = std::shared_ptr<KXCompressorPresetElement>;

// One node of the Compressor preset tree: a group (a folder, described by the counts of its
// content) or a preset (a ".setting" file). A preset file that cannot be read still makes a
// preset row, with its path and empty values.
class KXCompressorPresetElement
{
public:
    // A group: no name, no path, no children.
    KXCompressorPresetElement() = default;
    // A preset read from the file.
    static KXCompressorPresetElementRef presetWithPath(const QString& path);
    static KXCompressorPresetElementRef groupNamed(const QString& name);

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    // Null for a group without content.
    QString description() const { return mDescription; }
    void setDescription(const QString& description) { mDescription = description; }
    QString fileExtension() const { return mFileExtension; }
    QString fullPath() const { return mFullPath; }
    bool isPreset() const { return mIsPreset; }

    void addChild(KXCompressorPresetElementRef child) { mChildren.append(std::move(child)); }
    const QList<KXCompressorPresetElementRef>& children() const { return mChildren; }

    // The row's text: the name, a line feed, the description.
    QString attributedDescription() const;

    // "%i Group%@, %i Setting%@" and its one-kind forms, a plural "s" above 1; null for none.
    static QString groupDescription(int groups, int settings);

private:
    QString mName;
    QString mDescription;
    QString mFileExtension;
    QString mFullPath;
    bool mIsPreset = false;
    QList<KXCompressorPresetElementRef> mChildren;
};

// The scan of a preset folder into a tree.
namespace KXCompressorPresets {

// "compressorPresetsFolderPath", else "$XDG_DATA_HOME/Compressor" (where the presets folder of
// the home's application support lies here).
QString presetsFolderPath();
// The root group of the folder's tree (the root itself is not shown).
KXCompressorPresetElementRef scanFolder(const QString& folder);
// Adds the folder's entries to the group in the order the file system lists them: folders
// (symbolic links followed) as groups, files whose extension is exactly "setting" as presets.
// Each folder (device and inode) is walked once, so a link loop ends.
void addPresetsFromDirectory(const QString& folder, KXCompressorPresetElement& group);

} // namespace KXCompressorPresets
