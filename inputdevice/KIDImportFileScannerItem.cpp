/*
 * Sorts the files of one folder into clips and sidecars. A KIDFolderScan carries the folder's
 * listing and gathers the results as a list of events, in the order they are added, along with a
 * set of claimed paths. The KIDCardLayout helpers read the listing and add to both. Order matters,
 * because the search for frame runs skips claimed files: a file taken by an earlier step cannot
 * become a sequence frame later. Sidecars refer to their clips by key, not by pointer.
 */
#include "inputdevice/KIDImportFileScannerItem.h"

#include "inputdevice/KIDMovieClip.h"
#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBDNGSequenceClip.h"
#include "mediafiles/XBDPXSequenceClip.h"
#include "mediafiles/XBFile.h"
#include "utilities/files/KUFileSequence.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kKIDGenericIdentifier = QStringLiteral("com.korvane.importPlugin.generic");
}

KIDFolderScan::KIDFolderScan(const QString& rootFolder, const QString& folder, const QList<KIDScanEntry>& files,
                             const QStringList& folderNames, std::shared_ptr<const QSet<QString>> extensions)
    : mRootFolder(rootFolder), mFolder(folder), mFiles(files), mFolderNames(folderNames), mExtensions(std::move(extensions))
{
}

bool KIDFolderScan::hasFileWithExtensionIn(const QSet<QString>& extensions) const
{
    // With the folder's set of extensions at hand, the smaller set is walked and the larger one
    // asked: 3 extensions in the folder against 8 wanted ones take at most 3 lookups. Without the
    // set, the files are checked one by one.
    if (mExtensions) {
        const QSet<QString>& smaller = mExtensions->size() < extensions.size() ? *mExtensions : extensions;
        // The address tells which set was picked above. This works because both sides of that
        // choice are const references to the same type, so no copy is made.
        const QSet<QString>& larger = &smaller == mExtensions.get() ? extensions : *mExtensions;
        return std::any_of(smaller.begin(), smaller.end(), [&](const QString& e) { return larger.contains(e); });
    }
    return std::any_of(mFiles.begin(), mFiles.end(), [&](const KIDScanEntry& e) { return extensions.contains(e.extension); });
}

QStringList KIDFolderScan::fileNames() const
{
    QStringList names;
    names.reserve(mFiles.size());
    for (const KIDScanEntry& entry : mFiles)
        names.append(entry.name);
    return names;
}

QString KIDFolderScan::folderName() const
{
    // The root gives an empty name, so the name of the card or chosen folder is never taken for a
    // folder of the layout. With the root "/card", the folder "/card/DCIM/100" gives "100".
    if (mFolder == mRootFolder)
        return {};
    return mFolder.section(QLatin1Char('/'), -1);
}

QString KIDFolderScan::parentFolderName() const
{
    if (mFolder == mRootFolder)
        return {};
    const QString parent = mFolder.section(QLatin1Char('/'), 0, -2);
    // The parent counts only when it lies below the root. With the root "/card", "/card/DCIM/100"
    // gives "DCIM", while "/card/DCIM" gives an empty name because its parent is the root itself.
    return parent.size() < mRootFolder.size() || parent == mRootFolder ? QString() : parent.section(QLatin1Char('/'), -1);
}

const KIDScanEntry* KIDFolderScan::fileNamed(const QString& name) const
{
    for (const KIDScanEntry& entry : mFiles)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const KIDScanEntry* KIDFolderScan::fileNamedCaseInsensitive(const QString& name) const
{
    for (const KIDScanEntry& entry : mFiles)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// The key is what sidecars name in their clipKeys, so both must use the same text; the helpers
// below use the path of the movie or of the sequence clip. The files become claimed, and a null
// clip is not filtered out here.
void KIDFolderScan::addClip(const std::shared_ptr<XBClip>& clip, const QString& key, const QStringList& files)
{
    Event event;
    event.kind = Event::Clip;
    event.key = key;
    event.clip = clip;
    event.files = files;
    for (const QString& file : files)
        mClaimed.insert(file);
    mEvents.append(event);
}

// Records only a key: the event has no clip and no files, and nothing becomes claimed.
void KIDFolderScan::addImpliedClip(const QString& key)
{
    Event event;
    event.kind = Event::ImpliedClip;
    event.key = key;
    mEvents.append(event);
}

void KIDFolderScan::addSidecar(const std::shared_ptr<XBSidecarFile>& sidecar, const QStringList& clipKeys)
{
    // A null sidecar is dropped without an event or a claim, so the result of a maker function can
    // be passed on unchecked.
    if (!sidecar)
        return;
    Event event;
    event.kind = Event::Sidecar;
    event.sidecar = sidecar;
    event.clipKeys = clipKeys;
    event.files = {sidecar->path()};
    mClaimed.insert(sidecar->path());
    mEvents.append(event);
}

KIDImportFileScannerItem::KIDImportFileScannerItem(const QString& inputDeviceIdentifier)
    : mInputDeviceIdentifier(inputDeviceIdentifier)
{
}

KIDImportFileScannerItem::~KIDImportFileScannerItem() = default;

bool KIDImportFileScannerItem::isGeneric() const
{
    return mInputDeviceIdentifier == kKIDGenericIdentifier;
}

// Adds no events and claims no files.
void KIDImportFileScannerItem::scanFolder(KIDFolderScan&) const {}

QString KIDCardLayout::extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".mov" and "clip" both give an empty string, while
    // "A001.C002.MOV" gives "mov". baseName() uses the same test, so the two agree on where a name
    // is split.
    if (dot <= 0)
        return QString();
    // The extensions of card files come back as shared literals, without a new string per file.
    static const QString known[] = {
        QStringLiteral("mov"),  QStringLiteral("mp4"), QStringLiteral("m4v"),  QStringLiteral("mxf"),
        QStringLiteral("avi"),  QStringLiteral("mkv"), QStringLiteral("mts"),  QStringLiteral("m2ts"),
        QStringLiteral("dpx"),  QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("exr"),
        QStringLiteral("dng"),  QStringLiteral("ari"), QStringLiteral("r3d"),  QStringLiteral("rmd"),
        QStringLiteral("raw"),  QStringLiteral("mlv"), QStringLiteral("thm"),  QStringLiteral("lrv"),
        QStringLiteral("xml"),  QStringLiteral("ale"), QStringLiteral("wav"),  QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("cin"),  QStringLiteral("tga"), QStringLiteral("txt")};
    const QStringView suffix = QStringView(name).mid(dot + 1);
    const auto sameInAsciiLowerCase = [&suffix](const QString& candidate) {
        if (suffix.size() != candidate.size())
            return false;
        for (qsizetype i = 0; i < suffix.size(); ++i) {
            // Only the letters A to Z are folded, which is enough because the known extensions are
            // lower-case ASCII. A suffix not in the table goes through the full lower-casing at
            // the end.
            char16_t c = suffix[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != candidate[i].unicode())
                return false;
        }
        return true;
    };
    for (const QString& candidate : known)
        if (sameInAsciiLowerCase(candidate))
            return candidate;
    return suffix.toString().toLower();
}

QString KIDCardLayout::baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

bool KIDCardLayout::isMovieExtension(const QString& extension)
{
    // Asked of every file by several layouts: compared in place rather than hashed.
    static constexpr QLatin1StringView movies[] = {"mov"_L1, "mp4"_L1, "m4v"_L1, "mxf"_L1,
                                                   "avi"_L1, "mkv"_L1, "mts"_L1, "m2ts"_L1};
    // The listed extensions have 3 or 4 characters, so other lengths are turned away before any
    // comparison. The comparison is case-sensitive and expects the lower-case form that
    // extension() returns.
    if (extension.size() != 3 && extension.size() != 4)
        return false;
    return std::any_of(std::begin(movies), std::end(movies), [&](QLatin1StringView movie) { return extension == movie; });
}

QList<QStringList> KIDCardLayout::frameRuns(const KIDFolderScan& folder, const QSet<QString>& extensions)
{
    if (!folder.hasFileWithExtensionIn(extensions))
        return {};
    QHash<QString, QStringList> byExtension;
    // Keeps the extensions in the order they first appear in the listing. A hash has no fixed
    // order, so walking it directly could return the runs in a different order from one scan to
    // the next.
    QStringList order;
    for (const KIDScanEntry& entry : folder.files()) {
        const QString& ext = entry.extension;
        // A file takes part only with a wanted extension, no earlier claim and a frame number in
        // its name. Grouping by extension keeps "A.0001.dpx" and "A.0002.ari" out of one run.
        if (!extensions.contains(ext) || folder.isClaimed(entry.path) || !KUFileSequence::frameStringForFile(entry.name))
            continue;
        if (!byExtension.contains(ext))
            order.append(ext);
        byExtension[ext].append(entry.name);
    }
    QList<QStringList> runs;
    for (const QString& ext : order)
        runs.append(KUFileSequence::sequencesWithFiles(byExtension.value(ext)));
    return runs;
}

std::shared_ptr<XBClip> KIDCardLayout::sequenceClipForRun(const KIDFolderScan& folder, const QStringList& names)
{
    if (names.isEmpty())
        return nullptr;
    const QString first = folder.folder() + QLatin1Char('/') + names.first();
    const QString ext = extension(names.first());
    // Both settings are made before initWithPath(), so they are in force while it runs. A clip
    // that cannot be initialised comes back as null.
    const auto make = [&](std::shared_ptr<XBSequenceClip> clip) -> std::shared_ptr<XBClip> {
        // The walk's listing of the folder: the clip need not read it again. Its first frame's
        // header is read when first asked for (the scanner reads it after its finish report).
        clip->setSequenceFolderListing(folder.fileNames(), folder.folderNames());
        clip->setDefersHeaderInfo(true);
        return clip->initWithPath(first) ? clip : nullptr;
    };
    if (ext == QLatin1String("dpx"))
        return make(std::make_shared<XBDPXSequenceClip>());
    if (ext == QLatin1String("ari"))
        return make(std::make_shared<XBARISequenceClip>());
    if (ext == QLatin1String("dng"))
        return make(std::make_shared<XBDNGSequenceClip>());
    // Other extensions, such as "tif" or "exr", get the general sequence clip.
    return make(std::make_shared<XBSequenceClip>());
}

std::shared_ptr<XBClip> KIDCardLayout::movieClip(const QString& path, const QStringList& spans, bool probe,
                                                 std::function<std::optional<qint64>(const QStringList& spans)> frameCounter)
{
    return KIDMovieClip::clipWithPath(path, spans, probe, std::move(frameCounter));
}

void KIDCardLayout::addMoviesWithCompanions(KIDFolderScan& folder,
                                            bool (*isMovie)(const KIDFolderScan&, const KIDScanEntry&, const void*),
                                            const void* context, const QList<Companion>& companions)
{
    // Maps the name without extension to the movie's path. The match is case-sensitive, and when
    // "A.mov" and "A.mp4" both count as movies, the one listed later receives the companions.
    QHash<QString, QString> movieOfBase;
    QList<bool> movies;
    movies.reserve(folder.files().size());
    for (const KIDScanEntry& entry : folder.files()) {
        // The answers are kept by index, so the test runs once per file. The full first pass is
        // needed because a companion may be listed before its movie.
        movies.append(isMovie(folder, entry, context));
        if (movies.last())
            movieOfBase.insert(baseName(entry.name), entry.path);
    }
    if (movieOfBase.isEmpty())
        return;
    for (qsizetype i = 0; i < folder.files().size(); ++i) {
        const KIDScanEntry& entry = folder.files().at(i);
        if (movies.at(i)) {
            if (auto clip = movieClip(entry.path))
                folder.addClip(clip, entry.path, {entry.path});
            continue;
        }
        const QString movie = movieOfBase.value(baseName(entry.name));
        if (movie.isEmpty())
            continue;
        // The first companion entry with the file's extension decides, and later entries for the
        // same extension are not tried.
        for (const Companion& companion : companions)
            if (companion.extension == entry.extension) {
                folder.addSidecar(companion.make(entry.path), {movie});
                break;
            }
    }
}

void KIDCardLayout::addSequenceClips(KIDFolderScan& folder, const QSet<QString>& extensions)
{
    const QList<QStringList> runs = frameRuns(folder, extensions);
    if (runs.isEmpty())
        return;
    // The frames' paths are the listed files' own (no new text per frame).
    QHash<QString, const QString*> pathOfName;
    // The pointers lead into the folder's own listing, which stays unchanged while clips are
    // added: addClip() touches only the events and the claims.
    pathOfName.reserve(folder.files().size());
    for (const KIDScanEntry& entry : folder.files())
        pathOfName.insert(entry.name, &entry.path);
    for (const QStringList& run : runs) {
        const auto clip = sequenceClipForRun(folder, run);
        if (!clip)
            continue;
        QStringList paths;
        paths.reserve(run.size());
        for (const QString& name : run) {
            const QString* path = pathOfName.value(name);
            paths.append(path ? *path : folder.folder() + QLatin1Char('/') + name);
        }
        // The clip's own path is the key, and every frame is claimed, so a later call with an
        // overlapping set of extensions does not make a second clip from these frames.
        folder.addClip(clip, clip->path(), paths);
    }
}
