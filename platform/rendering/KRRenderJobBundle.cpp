/*
 * Saves a render job as a folder and loads it back. The folder holds a property list for the
 * timeline, settings and filter parameters, one archive for each filter that is not null, and
 * numbered side files for long byte arrays and images. Writing turns everything into bytes first,
 * fills a hidden staging folder beside the target and renames it into place, so the final path
 * never shows a half-written bundle. Reading checks the version, then rebuilds timeline, settings,
 * filters and parameters, and gives up at the first error. Encoder and decoder must agree on
 * dictionary layout and file numbering.
 */
#include "platform/rendering/KRRenderJobBundle.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPPropertyList.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKRBundlePlistName = QStringLiteral("RenderJob.plist");
// Marks a dictionary as an encoded parameter and says which kind; the decoder picks its branch by
// this entry.
const QString kKRValueType = QStringLiteral("KRValueType");
// Property lists and archives larger than this are no bundle of ours.
constexpr qint64 kKRMaximumPlistBytes = 256ll << 20;
// A side file holds at most one image of the largest renderable size.
constexpr qint64 kKRMaximumSideFileBytes = (qint64(1) << 28) * 16;

// The index is the filter's position with null filters counted: a list of filter, null, filter
// gives filter-0.archive and filter-2.archive.
QString krFilterArchiveName(qsizetype index)
{
    return QStringLiteral("filter-%1.archive").arg(index);
}

// The property list stores only the number, and writer and reader both build the name from it
// here.
QString krSideFileName(qint64 number)
{
    return QStringLiteral("data-%1.bin").arg(number);
}

// Takes the error code as an argument because calls made between the failure and the report, such
// as close(), may change errno.
KPError krSystemError(const QString& what, const QString& path, int code)
{
    return krRenderingError(KRRenderingErrorFileSystem,
                            QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code))));
}

KPError krDamaged(const QString& path, const QString& what)
{
    return krRenderingError(KRRenderingErrorDamagedBundle,
                            QStringLiteral("The render job bundle \"%1\" is damaged: %2").arg(path, what));
}

// A file held in memory until the staging folder exists. The name is relative to the bundle; the
// property list and the filter archives are passed to the writing loop in this form too.
struct KRSideFile
{
    QString name;
    QByteArray data;
};

// Turns the parameters into property-list values, collecting side files.
class KRParameterEncoder
{
public:
    // A file's position in this list is the number stored in the property list, so entries may
    // only be appended.
    QList<KRSideFile> files;
    // The first failure. encode() returns an empty QVariant after one, so the caller has to look
    // here after each value.
    KPError error;

    // Scalars and strings go into the property list as they are; the other supported kinds become
    // a dictionary that names its kind, except short byte arrays, which stay inline.
    QVariant encode(const QVariant& value, const QString& key)
    {
        const int type = value.metaType().id();
        if (type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
            type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float ||
            type == QMetaType::QString)
            return value;
        if (type == QMetaType::QByteArray) {
            const QByteArray data = value.toByteArray();
            // Up to and including the limit the bytes stay in the property list. Beyond it only
            // the file number and the length are stored, and the reader holds the file's size
            // against that length.
            if (data.size() <= KRRenderJobBundle::kInlineDataLimit)
                return data;
            return QVariantMap{{kKRValueType, QStringLiteral("data")},
                               {QStringLiteral("file"), addFile(data)},
                               {QStringLiteral("length"), qint64(data.size())}};
        }
        if (value.metaType() == QMetaType::fromType<KPVector>())
            return QVariantMap{{kKRValueType, QStringLiteral("vector")},
                               {QStringLiteral("values"), value.value<KPVector>().toList()}};
        if (value.metaType() == QMetaType::fromType<KPAffineTransform>())
            return QVariantMap{{kKRValueType, QStringLiteral("transform")},
                               {QStringLiteral("values"), value.value<KPAffineTransform>().toList()}};
        if (auto image = kpObjectFromValue<KPImage>(value))
            return encodeImage(*image, key);
        // An unsupported value fails the whole write rather than being dropped, so a loaded job
        // does not silently lack a parameter.
        fail(QStringLiteral("The filter parameter \"%1\" holds a value that a render job bundle cannot store").arg(key));
        return QVariant();
    }

private:
    qint64 addFile(const QByteArray& data)
    {
        // The number is the list's size before the append, so name and return value match: the
        // third file is data-2.bin and the result is 2.
        files.append({krSideFileName(files.size()), data});
        return files.size() - 1;
    }

    void fail(const QString& reason)
    {
        // Keeps the first reason; later failures do not replace it.
        if (error.isNull())
            error = krRenderingError(KRRenderingErrorUnsupportedValue, reason);
    }

    // Stores an image as its rendered pixels, four 32-bit floats each, so the decoder gets a plain
    // bitmap back and not the steps that produced the image.
    QVariant encodeImage(const KPImage& image, const QString& key)
    {
        // Rounded to whole pixels. The origin is stored along with the size because the extent
        // need not start at 0, 0.
        const KPRect rect = image.extent().integral();
        // Checked before the casts to int and the allocation, since an infinite or empty extent
        // gives no usable buffer size.
        if (rect.isInfinite() || rect.isEmpty() || !KPImageContext::isRenderableRect(rect)) {
            fail(QStringLiteral("The filter parameter \"%1\" is an image without a finite size").arg(key));
            return QVariant();
        }
        const int width = int(rect.width);
        const int height = int(rect.height);
        // The cast comes first so that the whole product is computed as qsizetype: 16384 by 16384
        // pixels take 4294967296 bytes, more than an int can hold. The buffer needs no initial
        // value because it is dropped if rendering fails.
        QByteArray pixels(qsizetype(width) * height * 16, Qt::Uninitialized);
        KPError renderError;
        // Rows are packed without padding, width * 16 bytes each; the decoder assumes the same
        // stride.
        if (!KPImageContext().render(image, rect, pixels.data(), qsizetype(width) * 16, KPPixelFormat::RGBAf, nullptr,
                                     &renderError)) {
            fail(QStringLiteral("The image of the filter parameter \"%1\" could not be rendered: %2")
                     .arg(key, renderError.localizedFailureReason()));
            return QVariant();
        }
        return QVariantMap{{kKRValueType, QStringLiteral("image")}, {QStringLiteral("file"), addFile(pixels)},
                           {QStringLiteral("x"), rect.x},           {QStringLiteral("y"), rect.y},
                           {QStringLiteral("width"), width},        {QStringLiteral("height"), height}};
    }
};

// Writes a whole file and syncs its data; the file must not exist.
KPError krWriteFile(const QString& path, const QByteArray& data)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL turns an existing file into an EEXIST error instead of overwriting it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return krSystemError(QStringLiteral("Could not create"), path, errno);
    qsizetype written = 0;
    // write() may take fewer bytes than asked, so each pass goes on from where the last one
    // stopped. Empty data skips the loop and leaves an empty file.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        // A signal that arrived before any byte was written is no failure; the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close() can change errno. A result of 0 sets no errno, so it is
            // reported as EIO.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return krSystemError(QStringLiteral("Could not write"), path, code);
        }
        written += n;
    }
    // The data has to reach the disk before the folder is renamed; otherwise a crash could leave a
    // bundle at its final path with files whose contents are missing.
    if (::fdatasync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return krSystemError(QStringLiteral("Could not sync"), path, code);
    }
    // close() can still report a failed write, so here its result counts, while on the paths above
    // an earlier error is already being returned.
    if (::close(fd) != 0)
        return krSystemError(QStringLiteral("Could not write"), path, errno);
    return KPError();
}

// Syncing a file does not make its folder entry durable, so the folder is synced as well: the
// staging folder before the rename and its parent after it.
KPError krSyncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return krSystemError(QStringLiteral("Could not open the folder"), path, errno);
    const int result = ::fsync(fd);
    // Read before close() can change it; it matters only if fsync() failed.
    const int code = errno;
    ::close(fd);
    return result == 0 ? KPError() : krSystemError(QStringLiteral("Could not sync the folder"), path, code);
}

// rmdir() removes only an empty folder, so names has to list every file that may have been
// created. Failures are ignored because the caller already has an error to return.
void krRemoveStagingFolder(const QString& folder, const QStringList& names)
{
    for (const QString& name : names)
        ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
    ::rmdir(QFile::encodeName(folder).constData());
}

// Reads a file of exactly the expected size (any size up to the limit for -1), checking the
// size before memory is reserved.
KPError krReadFile(const QString& bundlePath, const QString& name, qint64 expected, qint64 limit, QByteArray& data)
{
    const QString path = bundlePath + QLatin1Char('/') + name;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // The error code depends on which file is missing: without its property list the bundle
        // counts as damaged, while a filter archive or a numbered data file is reported as a side
        // file.
        return krRenderingError(expected >= 0 || name != kKRBundlePlistName ? KRRenderingErrorSideFile
                                                                            : KRRenderingErrorDamagedBundle,
                                QStringLiteral("The render job bundle \"%1\" lacks a readable \"%2\": %3")
                                    .arg(bundlePath, name, QString::fromLocal8Bit(std::strerror(code))));
    }
    // Zeroed because the message below prints st_size even when fstat() fails.
    struct stat info = {};
    // Asks the open descriptor rather than the path, so the size belongs to the very file that is
    // read. Folders and other non-regular files are refused, and with an expected size of -1 only
    // the limit applies.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (expected >= 0 && info.st_size != expected) ||
        info.st_size > limit) {
        ::close(fd);
        return krRenderingError(KRRenderingErrorSideFile,
                                QStringLiteral("The file \"%1\" of the render job bundle \"%2\" has %3 bytes, not %4")
                                    .arg(name, bundlePath)
                                    .arg(qint64(info.st_size))
                                    .arg(expected >= 0 ? QString::number(expected) : QStringLiteral("a usable size")));
    }
    data.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    // read() may return less than asked, so the loop runs until the buffer is full.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 means that the file ended early, for example because it was shortened
            // after fstat(); that is reported as EIO.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return krSystemError(QStringLiteral("Could not read"), path, code);
        }
        done += n;
    }
    ::close(fd);
    return KPError();
}

// Accepts an integer of any of these widths and signs, but no real number or string, although
// toLongLong() would convert those as well.
bool krIsInteger(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
}

// Turns property-list values back into parameters, reading side files by number.
class KRParameterDecoder
{
public:
    explicit KRParameterDecoder(const QString& path) : mPath(path) {}
    // The first failure, to be checked after each decode(), because an empty QVariant alone does
    // not tell the reason.
    KPError error;

    QVariant decode(const QVariant& value, const QString& key)
    {
        // Whatever is not a dictionary was stored unchanged and is returned unchanged.
        if (value.metaType().id() != QMetaType::QVariantMap)
            return value;
        const QVariantMap map = value.toMap();
        const QString type = map.value(kKRValueType).toString();
        if (type == QLatin1String("vector")) {
            const QVariantList values = map.value(QStringLiteral("values")).toList();
            // A longer list is not cut down; it falls through to the failure at the end.
            if (values.size() <= 4)
                return QVariant::fromValue(KPVector::fromList(values));
        } else if (type == QLatin1String("transform")) {
            const QVariantList values = map.value(QStringLiteral("values")).toList();
            // A transform needs exactly six numbers; any other count ends in the failure below.
            if (values.size() == 6)
                return QVariant::fromValue(KPAffineTransform::fromList(values));
        } else if (type == QLatin1String("data")) {
            const QVariant length = map.value(QStringLiteral("length"));
            // A missing, non-integer or negative length falls through to the failure below.
            if (krIsInteger(length) && length.toLongLong() >= 0) {
                QByteArray data;
                if (readSideFile(map, length.toLongLong(), data))
                    return data;
                // readSideFile() has already recorded the reason.
                return QVariant();
            }
        } else if (type == QLatin1String("image")) {
            return decodeImage(map, key);
        }
        // Reached by an unknown kind and by a known one whose fields do not fit.
        fail(krDamaged(mPath, QStringLiteral("the filter parameter \"%1\" is not readable").arg(key)));
        return QVariant();
    }

private:
    QString mPath;

    void fail(const KPError& e)
    {
        if (error.isNull())
            error = e;
    }

    // Takes the file number from the dictionary and the length from the caller: the stored length
    // for byte arrays, the size worked out from width and height for images.
    bool readSideFile(const QVariantMap& map, qint64 length, QByteArray& data)
    {
        const QVariant number = map.value(QStringLiteral("file"));
        if (!krIsInteger(number) || number.toLongLong() < 0) {
            fail(krDamaged(mPath, QStringLiteral("a side file is named wrongly")));
            return false;
        }
        // Refused before the file is opened, so the message can name the claimed length.
        if (length > kKRMaximumSideFileBytes) {
            fail(krRenderingError(
                KRRenderingErrorSideFile,
                QStringLiteral("The render job bundle \"%1\" claims a side file of %2 bytes").arg(mPath).arg(length)));
            return false;
        }
        const KPError readError =
            krReadFile(mPath, krSideFileName(number.toLongLong()), length, kKRMaximumSideFileBytes, data);
        if (readError) {
            fail(readError);
            return false;
        }
        return true;
    }

    QVariant decodeImage(const QVariantMap& map, const QString& key)
    {
        const QVariant width = map.value(QStringLiteral("width"));
        const QVariant height = map.value(QStringLiteral("height"));
        const KPRect rect{map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                          width.toDouble(), height.toDouble()};
        if (!krIsInteger(width) || !krIsInteger(height) || !KPImageContext::isRenderableRect(rect) ||
            width.toLongLong() <= 0 || height.toLongLong() <= 0) {
            fail(krDamaged(mPath, QStringLiteral("the image of the filter parameter \"%1\" has no usable size").arg(key)));
            return QVariant();
        }
        // Computed in 64 bits. The file must have exactly this size; 1920 by 1080 needs 33177600
        // bytes.
        const qint64 bytes = width.toLongLong() * height.toLongLong() * 16;
        QByteArray pixels;
        if (!readSideFile(map, bytes, pixels))
            return QVariant();
        std::shared_ptr<KPImage> image = KPImage::imageWithBitmap(pixels, int(width.toLongLong()), int(height.toLongLong()),
                                                                  qsizetype(width.toLongLong()) * 16, KPPixelFormat::RGBAf);
        // A bitmap starts at 0, 0, so the stored origin is restored by a translation: x 10 and y
        // 20 move the image by 10 and 20. The step is skipped when there is nothing to move.
        if (image && (rect.x != 0.0 || rect.y != 0.0))
            image = image->imageByApplyingTransform(KPAffineTransform::translation(rect.x, rect.y));
        return QVariant::fromValue(KPObjectRef(image));
    }
};

} // namespace

// Takes pointers to the timeline, filters and settings, not copies, so changes made to them before
// writeToBundleAtPath() are written too.
KRRenderJobBundle::KRRenderJobBundle(std::shared_ptr<KRTimeline> timeline, QList<std::shared_ptr<KPFilter>> filters,
                                     QList<QVariantMap> filterParameters, std::shared_ptr<KRExportSettings> exportSettings)
    : mTimeline(std::move(timeline)), mFilters(std::move(filters)), mFilterParameters(std::move(filterParameters)),
      mExportSettings(std::move(exportSettings))
{
}

// Returns an empty error on success. It replaces nothing: whatever already exists at the path
// makes it fail.
KPError KRRenderJobBundle::writeToBundleAtPath(const QString& path) const
{
    if (path.isEmpty())
        return krRenderingError(KRRenderingErrorFileSystem, QStringLiteral("A render job bundle needs a path"));

    // Everything is turned into bytes before anything touches the disk.
    QVariantMap root;
    root.insert(QStringLiteral("version"), kVersion);
    QVariantList items;
    // Without a timeline the list of items is still written, but empty, and modes and selection
    // are left out; reading then gives an empty timeline with both modes set from 0.
    if (mTimeline) {
        for (const KRTimelineItemRef& item : mTimeline->items()) {
            QVariantMap entry;
            if (item->playable())
                entry.insert(QStringLiteral("playable"), item->playable()->propertyList());
            if (auto settings = item->importSettings()) {
                // The reader needs the class name to choose which import settings class to make;
                // export settings are stored as their dictionary alone.
                entry.insert(QStringLiteral("importSettingsClassName"), settings->className());
                entry.insert(QStringLiteral("importSettings"), settings->serializationDictionary());
            }
            if (auto settings = item->exportSettings())
                entry.insert(QStringLiteral("exportSettings"), settings->serializationDictionary());
            // Appended even when the entry is empty, so the selected indexes keep pointing at the
            // same items.
            items.append(entry);
        }
        root.insert(QStringLiteral("playMode"), mTimeline->playMode());
        root.insert(QStringLiteral("loopMode"), mTimeline->loopMode());
        QVariantList selection;
        for (int index : mTimeline->selectedItemsIndexes())
            selection.append(index);
        root.insert(QStringLiteral("selection"), selection);
    }
    root.insert(QStringLiteral("items"), items);
    if (mExportSettings)
        root.insert(QStringLiteral("exportSettings"), mExportSettings->serializationDictionary());

    QList<KRSideFile> files;
    QVariantList filterPresence;
    for (qsizetype i = 0; i < mFilters.size(); ++i) {
        // One flag per filter keeps null filters in their places, so the reader can restore the
        // list with the same indexes.
        filterPresence.append(bool(mFilters[i]));
        if (!mFilters[i])
            continue;
        KPError archiveError;
        const QByteArray archive =
            KPKeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(KPObjectRef(mFilters[i])), &archiveError);
        // An empty result is the sign of failure; the error object only supplies the reason.
        if (archive.isEmpty())
            return krRenderingError(KRRenderingErrorUnsupportedValue,
                                    QStringLiteral("The filter %1 (\"%2\") could not be archived: %3")
                                        .arg(i)
                                        .arg(mFilters[i]->name(), archiveError.localizedFailureReason()));
        files.append({krFilterArchiveName(i), archive});
    }
    root.insert(QStringLiteral("filters"), filterPresence);

    KRParameterEncoder encoder;
    QVariantList parameters;
    for (const QVariantMap& dictionary : mFilterParameters) {
        QVariantMap encoded;
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
            encoded.insert(it.key(), encoder.encode(it.value(), it.key()));
            // Stops at the first value that cannot be stored; nothing has been written to disk
            // yet, so there is nothing to clean up.
            if (encoder.error)
                return encoder.error;
        }
        parameters.append(encoded);
    }
    root.insert(QStringLiteral("filterParameters"), parameters);
    // The encoder fixed the names while it numbered its own list, so the archives standing before
    // them here shift nothing.
    files.append(encoder.files);

    KPError plistError;
    // Made after the encoding because the parameters in it refer to the side files by number.
    const QByteArray plist = kpPropertyListData(root, KPPropertyListFormat::XML, &plistError);
    if (plist.isEmpty())
        return krRenderingError(KRRenderingErrorUnsupportedValue,
                                QStringLiteral("The render job could not be written as a property list: %1")
                                    .arg(plistError.localizedFailureReason()));
    files.prepend({kKRBundlePlistName, plist});

    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    const QString finalPath = target.absoluteFilePath();
    struct stat existing = {};
    // lstat() does not follow links, so even a link that leads nowhere counts as existing. This
    // refuses early, before a folder is made; the rename below checks again in case something
    // appears meanwhile.
    if (::lstat(QFile::encodeName(finalPath).constData(), &existing) == 0)
        return krSystemError(QStringLiteral("Could not write the render job bundle"), finalPath, EEXIST);

    // Placed in the target's own folder because a rename cannot cross file systems. mkdtemp()
    // overwrites the six X in this array, which afterwards holds the real name; for a target
    // called job the folder is .job. and six characters.
    QByteArray staging = QFile::encodeName(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!::mkdtemp(staging.data()))
        return krSystemError(QStringLiteral("Could not create a folder beside"), finalPath, errno);
    const QString stagingPath = QFile::decodeName(staging);
    QStringList written;
    for (const KRSideFile& file : files) {
        const KPError error = krWriteFile(stagingPath + QLatin1Char('/') + file.name, file.data);
        if (error) {
            // Includes the file that failed, since it may have been created before the error.
            krRemoveStagingFolder(stagingPath, written << file.name);
            return error;
        }
        written.append(file.name);
    }
    // The entries of the staging folder have to be on disk before the rename gives it its final
    // name.
    if (KPError error = krSyncFolder(stagingPath)) {
        krRemoveStagingFolder(stagingPath, written);
        return error;
    }
    // rename() would replace an empty folder; the bundle must never take another's place.
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, QFile::encodeName(finalPath).constData(), RENAME_NOREPLACE) != 0) {
        // Saved before the cleanup, whose calls may change errno. It is EEXIST if something took
        // the final path after the check above.
        const int code = errno;
        krRemoveStagingFolder(stagingPath, written);
        return krSystemError(QStringLiteral("Could not write the render job bundle"), finalPath, code);
    }
    // Makes the rename itself durable. If this fails, the error is returned with the bundle
    // already at its final path.
    return krSyncFolder(parent);
}

// Returns null and sets the error as soon as a part cannot be read; a partly loaded job is never
// returned.
std::shared_ptr<KRRenderJobBundle> KRRenderJobBundle::initWithBundlePath(const QString& path, KPError* error)
{
    struct stat info = {};
    // stat() follows links, so a link to a bundle folder can be opened as well.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        kpSetError(error, krRenderingError(KRRenderingErrorFileSystem,
                                           QStringLiteral("There is no render job bundle at \"%1\"").arg(path)));
        return nullptr;
    }
    QByteArray plistData;
    if (KPError readError = krReadFile(path, kKRBundlePlistName, -1, kKRMaximumPlistBytes, plistData)) {
        // krReadFile() reports a wrong size as a side file error. For the property list this means
        // that the bundle itself is damaged, so that code is replaced; other errors pass
        // unchanged.
        kpSetError(error, readError.code() == KRRenderingErrorSideFile ? krDamaged(path, readError.localizedFailureReason())
                                                                       : readError);
        return nullptr;
    }
    KPError plistError;
    const QVariant rootValue = kpPropertyListFromData(plistData, &plistError);
    // Covers a failed parse as well as a list whose root is something other than a dictionary.
    if (rootValue.metaType().id() != QMetaType::QVariantMap) {
        kpSetError(error, krDamaged(path, QStringLiteral("\"RenderJob.plist\" is no property-list dictionary")));
        return nullptr;
    }
    const QVariantMap root = rootValue.toMap();
    const QVariant version = root.value(QStringLiteral("version"));
    // Only the exact version is accepted, older and newer ones alike being refused, and this is
    // settled before any other entry is interpreted.
    if (!krIsInteger(version) || version.toLongLong() != kVersion) {
        kpSetError(error, krRenderingError(KRRenderingErrorUnknownVersion,
                                           QStringLiteral("The render job bundle \"%1\" is of version %2, not %3")
                                               .arg(path, version.toString())
                                               .arg(kVersion)));
        return nullptr;
    }

    QList<KRTimelineItemRef> items;
    for (const QVariant& entryValue : root.value(QStringLiteral("items")).toList()) {
        const QVariantMap entry = entryValue.toMap();
        // An entry without a playable still becomes an item, with a playable made from an empty
        // dictionary, so positions stay as written.
        auto item = KRTimelineItem::initWithPlayable(std::make_shared<KRPlayable>(
            KRPlayable::playableWithPropertyList(entry.value(QStringLiteral("playable")).toMap())));
        const QString importClass = entry.value(QStringLiteral("importSettingsClassName")).toString();
        // No class name means that the item had no import settings when it was written, and none
        // are set here.
        if (!importClass.isEmpty()) {
            KPError settingsError;
            auto settings = KRImportSettings::importSettingsWithClassName(
                importClass, entry.value(QStringLiteral("importSettings")).toMap(), &settingsError);
            if (!settings) {
                kpSetError(error, settingsError);
                return nullptr;
            }
            item->setImportSettings(settings);
        }
        // Tests for the key rather than the contents, so an empty dictionary still goes through
        // the settings reader.
        if (entry.contains(QStringLiteral("exportSettings"))) {
            KPError settingsError;
            auto settings = KRExportSettings::exportSettingsWithSerializationDictionary(
                entry.value(QStringLiteral("exportSettings")).toMap(), &settingsError);
            if (!settings) {
                kpSetError(error, settingsError);
                return nullptr;
            }
            item->setExportSettings(settings);
        }
        items.append(item);
    }
    auto timeline = KRTimeline::timelineWithTimelineItems(items);
    timeline->setPlayMode(root.value(QStringLiteral("playMode")).toLongLong());
    timeline->setLoopMode(root.value(QStringLiteral("loopMode")).toLongLong());
    QList<int> selection;
    for (const QVariant& index : root.value(QStringLiteral("selection")).toList()) {
        // An index that names no item is dropped without an error: with three items, 0 to 2 are
        // kept, while -1 and 3 are left out.
        if (krIsInteger(index) && index.toLongLong() >= 0 && index.toLongLong() < items.size())
            selection.append(int(index.toLongLong()));
    }
    timeline->setSelectedItemsIndexes(selection);

    std::shared_ptr<KRExportSettings> exportSettings;
    // These are the settings of the job as a whole, apart from those of the items; without the
    // entry the pointer stays null.
    if (root.contains(QStringLiteral("exportSettings"))) {
        KPError settingsError;
        exportSettings = KRExportSettings::exportSettingsWithSerializationDictionary(
            root.value(QStringLiteral("exportSettings")).toMap(), &settingsError);
        if (!exportSettings) {
            kpSetError(error, settingsError);
            return nullptr;
        }
    }

    // The built-in filters register their classes with the registry when it is first made; a
    // reader that has made no filter yet would otherwise find none of them.
    KPFilterRegistry::shared();
    QList<std::shared_ptr<KPFilter>> filters;
    const QVariantList presence = root.value(QStringLiteral("filters")).toList();
    for (qsizetype i = 0; i < presence.size(); ++i) {
        if (!presence[i].toBool()) {
            // Keeps the place of a null filter, so that later filters have their old index and
            // archive name.
            filters.append(nullptr);
            continue;
        }
        QByteArray archive;
        if (KPError readError = krReadFile(path, krFilterArchiveName(i), -1, kKRMaximumPlistBytes, archive)) {
            kpSetError(error, readError);
            return nullptr;
        }
        KPError archiveError;
        auto filter = kpObjectFromValue<KPFilter>(KPKeyedUnarchiver::unarchiveObjectWithData(archive, &archiveError));
        // Null both when the archive cannot be decoded and when its root object is no KPFilter.
        if (!filter) {
            kpSetError(error, krRenderingError(KRRenderingErrorUnknownClass,
                                               QStringLiteral("The filter archive \"%1\" of the render job bundle "
                                                              "\"%2\" names no filter class that can be made")
                                                   .arg(krFilterArchiveName(i), path)));
            return nullptr;
        }
        filters.append(filter);
    }

    // One decoder serves all dictionaries, as the file numbers run through the whole bundle and do
    // not restart with each filter.
    KRParameterDecoder decoder(path);
    QList<QVariantMap> parameters;
    for (const QVariant& dictionaryValue : root.value(QStringLiteral("filterParameters")).toList()) {
        const QVariantMap dictionary = dictionaryValue.toMap();
        QVariantMap decoded;
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
            decoded.insert(it.key(), decoder.decode(it.value(), it.key()));
            // Tests the error and not the decoded value, since only the error carries the reason
            // to hand on.
            if (decoder.error) {
                kpSetError(error, decoder.error);
                return nullptr;
            }
        }
        parameters.append(decoded);
    }
    return std::make_shared<KRRenderJobBundle>(timeline, filters, parameters, exportSettings);
}
