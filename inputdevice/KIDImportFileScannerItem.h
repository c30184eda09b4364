#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class XBClip;
class XBSidecarFile;

// One file of a folder the scanner walked.
struct KIDScanEntry
{
    QString path;
    QString name;
    qint64 size = 0;
    // The lower-case extension of the name (KIDCardLayout::extension), found once for every layout.
    QString extension;
};

// What one layout found in one folder, in the order it found it: clips (a clip or, for a clip
// only named by a sidecar, none), sidecar files with the clips they belong to, and every file
// it takes as its own. The files it leaves become the folder's residual files.
class KIDFolderScan
{
public:
    struct Event
    {
        enum Kind { Clip, ImpliedClip, Sidecar } kind = Clip;
        // The clip's key (its path or sequence identifier; for a sidecar, unused).
        QString key;
        std::shared_ptr<XBClip> clip;
        std::shared_ptr<XBSidecarFile> sidecar;
        // Sidecar: the keys of the clips it belongs to.
        QStringList clipKeys;
        // Every file of the clip or sidecar.
        QStringList files;
    };

    // The extensions, when given, are those of the files (each once): a layout looking for kinds
    // the folder holds none of is done at once.
    KIDFolderScan(const QString& rootFolder, const QString& folder, const QList<KIDScanEntry>& files,
                  const QStringList& folderNames = {}, std::shared_ptr<const QSet<QString>> extensions = nullptr);

    QString rootFolder() const { return mRootFolder; }
    QString folder() const { return mFolder; }
    // The folder's name and its parent's name ("" at the root).
    QString folderName() const;
    QString parentFolderName() const;
    // Sorted by name.
    const QList<KIDScanEntry>& files() const { return mFiles; }
    // The names of the folder's files and of its sub-folders, as the walk listed them (sequence
    // clips take their listing from these instead of reading the folder again).
    QStringList fileNames() const;
    const QStringList& folderNames() const { return mFolderNames; }
    // The file of that name in the folder, or null.
    const KIDScanEntry* fileNamed(const QString& name) const;
    // The same, ignoring the case of the name.
    const KIDScanEntry* fileNamedCaseInsensitive(const QString& name) const;
    // Whether a file of the folder has one of the extensions.
    bool hasFileWithExtensionIn(const QSet<QString>& extensions) const;

    void addClip(const std::shared_ptr<XBClip>& clip, const QString& key, const QStringList& files);
    void addImpliedClip(const QString& key);
    void addSidecar(const std::shared_ptr<XBSidecarFile>& sidecar, const QStringList& clipKeys);
    bool isClaimed(const QString& path) const { return mClaimed.contains(path); }
    const QList<Event>& events() const { return mEvents; }
    const QSet<QString>& claimed() const { return mClaimed; }

private:
    QString mRootFolder;
    QString mFolder;
    QList<KIDScanEntry> mFiles;
    QStringList mFolderNames;
    std::shared_ptr<const QSet<QString>> mExtensions;
    QList<Event> mEvents;
    QSet<QString> mClaimed;
};

// The scanner's view of one card layout: the device's identifier and how its files are read
// from a folder. Called on the scanner's worker, one folder at a time, in walk order (a
// folder's files before its sub-folders); an item keeps no state between folders.
class KIDImportFileScannerItem : public KPObject
{
    KP_OBJECT(KIDImportFileScannerItem)
public:
    explicit KIDImportFileScannerItem(const QString& inputDeviceIdentifier = QString());
    ~KIDImportFileScannerItem() override;

    QString inputDeviceIdentifier() const { return mInputDeviceIdentifier; }
    bool isGeneric() const;
    virtual void scanFolder(KIDFolderScan& folder) const;

private:
    QString mInputDeviceIdentifier;
};
using KIDImportFileScannerItemRef = std::shared_ptr<KIDImportFileScannerItem>;

// Helpers of the layouts.
namespace KIDCardLayout {
// The lower-case extension of a name ("" without one).
QString extension(const QString& name);
QString baseName(const QString& name);
bool isMovieExtension(const QString& extension);
// The run of numbered frames of one extension in the folder, grouped into runs; each run's
// names sorted by frame number. Runs of one file are kept.
QList<QStringList> frameRuns(const KIDFolderScan& folder, const QSet<QString>& extensions);
// A sequence clip of the run (a DPX, ARRIRAW or plain sequence by the extension) with its key,
// or null; its header info is made when first asked for.
std::shared_ptr<XBClip> sequenceClipForRun(const KIDFolderScan& folder, const QStringList& names);
// A movie clip of one file (or of spanned files, the first given), probed on first use; with a
// frame counter, its frame count is the counter's over the spans, asked at the same time.
std::shared_ptr<XBClip> movieClip(const QString& path, const QStringList& spans = {}, bool probe = true,
                                  std::function<std::optional<qint64>(const QStringList& spans)> frameCounter = {});

// A sidecar kind that follows a movie of the same base name ("GOPR0001.THM" of "GOPR0001.MP4").
struct Companion
{
    QString extension;
    std::shared_ptr<XBSidecarFile> (*make)(const QString& path);
};
// In name order: each file the test accepts is a movie clip; each file with the base name of
// such a movie and a companion's extension is its sidecar.
void addMoviesWithCompanions(KIDFolderScan& folder,
                             bool (*isMovie)(const KIDFolderScan&, const KIDScanEntry& file, const void* context),
                             const void* context, const QList<Companion>& companions);
// Every numbered run of the extensions as one sequence clip.
void addSequenceClips(KIDFolderScan& folder, const QSet<QString>& extensions);
} // namespace KIDCardLayout
