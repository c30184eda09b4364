/*
 * Turns LUT text files into lookup images or packed 16-bit tables, and keeps the list of tone-map
 * files that one filter unit can offer. A text goes from kvReadLUTFile through the line count
 * check to lutColumns, whose numbers are then scaled and packed. The loader maps an index to a
 * path through two parallel lists, filled on first demand and guarded by its mutex. Methods ending
 * in Locked expect that mutex to be held already; it is not recursive, so they must not call the
 * public methods that lock it.
 */
#include "plugins/filters/common/KVLUTFiles.h"

#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>

#ifndef KORVANE_FILTERS_LUTS_FROM_UNIT
// Relative to the unit's own folder, and a build may define another path. lutFolders also adds
// this default, where a duplicate drops out.
#define KORVANE_FILTERS_LUTS_FROM_UNIT "../../../../share/korvane/LUTs"
#endif

namespace {

// Scans up to wanted numbers from the start of a line; the count scanned.
int lutScanNumbers(const char* begin, const char* end, double* values, int wanted)
{
    int scanned = 0;
    const char* p = begin;
    // Ends early at the end of the line or at the first text that is not a finite number: "12 abc"
    // with two wanted gives 1.
    while (scanned < wanted) {
        // Skipping the carriage return lets files with CR LF line ends scan like the others.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f'))
            ++p;
        if (p >= end)
            break;
        // strtod stops at the line's end: the text is copied so that it cannot read past it.
        char buffer[64];
        const std::size_t length = std::min<std::size_t>(std::size_t(end - p), sizeof buffer - 1);
        std::copy(p, p + length, buffer);
        buffer[length] = '\0';
        char* stop = nullptr;
        // The locale is passed in, so the decimal separator of the process locale does not change
        // how a file scans.
        const double value = strtod_l(buffer, &stop, kpCLocale());
        // Nothing converted leaves stop at the start of the buffer; the finite test turns away
        // "inf" and "nan", which strtod accepts.
        if (stop == buffer || !std::isfinite(value))
            break;
        values[scanned++] = value;
        p += stop - buffer;
    }
    return scanned;
}

// The lines of a text (line feeds split it; a final one ends the last line).
QList<QByteArrayView> lutLines(const QByteArray& text, int count)
{
    // The views point into text, which must outlive the list and stay unmodified.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        lines << QByteArrayView(text.constData() + start, end - start);
        // Without the clamp, a last line lacking a line feed would put start beyond the text: for
        // "1\n2" it becomes 3 rather than 4.
        start = std::min(end + 1, text.size());
    }
    return lines;
}

const QString kLUTCountMessage = QStringLiteral("ERROR: LUT file must have 1024 (10bit LUT) or 65536 (16bit LUT) lines!!");

bool lutToneMapCountIsValid(int count)
{
    // Either count fills a square image exactly (32 × 32 or 64 × 64) and is a whole multiple of
    // 1024, which the step in kvToneMapShortDataFromText relies on.
    return count == 1024 || count == 4096;
}

// Column values of each line (unscanned lines repeat the one before); empty when the count is wrong.
std::vector<double> lutColumns(const QByteArray& text, int columns)
{
    const int count = kvLUTLineCount(text);
    // The count is -1 for a text under 2 bytes; unclamped, it would convert to an enormous size.
    // Zero rows also skip the loops below. At most 4 columns may be asked for, the size of
    // scanned.
    std::vector<double> values(std::size_t(std::max(count, 0)) * std::size_t(columns), 0.0);
    const auto lines = lutLines(text, count);
    for (int i = 0; i < count; ++i) {
        double scanned[4] = {0, 0, 0, 0};
        const QByteArrayView line = lines.at(i);
        if (lutScanNumbers(line.data(), line.data() + line.size(), scanned, columns) != columns) {
            kvLog(QStringLiteral("ERROR: scan err"));
            // The row before is already filled in, so a run of unscannable lines carries the last
            // good one forward. A bad first line keeps its initial zeros.
            for (int k = 0; k < columns && i > 0; ++k)
                values[std::size_t(i) * columns + k] = values[std::size_t(i - 1) * columns + k];
            continue;
        }
        for (int k = 0; k < columns; ++k)
            values[std::size_t(i) * columns + k] = scanned[k];
    }
    return values;
}

} // namespace

QByteArray kvReadLUTFile(const QString& path, std::atomic<int>& readCount)
{
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Counts opened files only: a missing file leaves the count alone, while one rejected below
    // for its bytes is counted.
    ++readCount;
    QByteArray text = file.readAll();
    // One byte outside ASCII rejects the whole file, with the same null result as a file that
    // cannot be opened.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 127)
            return QByteArray();
    // Null means failure to the callers, so an empty file has to become an empty but non-null
    // array. It then fails on its line count and not as a file that was not found.
    if (text.isNull())
        text = QByteArray("");
    return text;
}

int kvLUTLineCount(const QByteArray& text)
{
    if (text.size() < 2)
        return -1;
    // Leaving out the last byte keeps a final line feed from adding a line: "a\nb" and "a\nb\n"
    // both have 2, but "a\nb\n\n" has 3.
    return 1 + int(QByteArrayView(text.constData(), text.size() - 1).count('\n'));
}

std::vector<float> kvToneMapEntriesFromText(const QByteArray& text, const QString& path)
{
    // Tested before the line count, because a null text would also fail that test and log the
    // wrong message.
    if (text.isNull()) {
        kvLog(QStringLiteral("ERROR: didn't find 1D LUT at %1").arg(path));
        return {};
    }
    if (!lutToneMapCountIsValid(kvLUTLineCount(text))) {
        kvLog(kLUTCountMessage);
        return {};
    }
    const std::vector<double> columns = lutColumns(text, 4);
    const std::size_t count = columns.size() / 4;
    std::vector<float> entries(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // The columns are taken in reverse: "7 0 32768 65535" gives red 1, green about 0.5 and
        // blue 0. The first column is unused, but must be there for the line to scan.
        entries[4 * i] = float(columns[4 * i + 3] / 65535.0);
        entries[4 * i + 1] = float(columns[4 * i + 2] / 65535.0);
        entries[4 * i + 2] = float(columns[4 * i + 1] / 65535.0);
        entries[4 * i + 3] = 1.0f;
    }
    return entries;
}

std::shared_ptr<KPImage> kvToneMapImageFromEntries(const std::vector<float>& entries)
{
    // Sizes other than 4096 entries are tried as 32 × 32 and then refused by the check below. That
    // includes the empty list of a failed parse, which gives null without a second message.
    const int side = entries.size() == 4096 * 4 ? 64 : 32;
    if (entries.size() != std::size_t(side) * side * 4)
        return nullptr;
    // This constructor copies the floats, so the pixels do not depend on the lifetime of entries.
    // A row is side × 16 bytes, four floats a pixel.
    const QByteArray pixels(reinterpret_cast<const char*>(entries.data()), qsizetype(entries.size() * sizeof(float)));
    auto image = KPImage::imageWithBitmap(pixels, side, side, qsizetype(side) * 16, KPPixelFormat::RGBAf);
    if (!image)
        kvLog(QStringLiteral("ERROR: couldn't create theLutImage"));
    return image;
}

QByteArray kvToneMapShortDataFromText(const QByteArray& text, const QString& path)
{
    if (text.isNull()) {
        kvLog(QStringLiteral("ERROR: didn't find 1D LUT at %1").arg(path));
        return QByteArray();
    }
    const int count = kvLUTLineCount(text);
    if (!lutToneMapCountIsValid(count)) {
        kvLog(kLUTCountMessage);
        return QByteArray();
    }
    const std::vector<double> columns = lutColumns(text, 4);
    const int step = count / 1024;
    QByteArray data(1024 * 2, Qt::Uninitialized);
    auto* values = reinterpret_cast<quint16*>(data.data());
    for (int i = 0; i < 1024; ++i) {
        // A code of 65535 becomes 4095.9375 and truncates to 4095. The clamp comes before the cast
        // because converting a double outside the range of quint16 is undefined.
        const double code = std::clamp(std::trunc(columns[std::size_t(i) * step * 4 + 1] * 0.0625), 0.0, 65535.0);
        values[i] = quint16(code);
    }
    return data;
}

std::shared_ptr<KPImage> kvCurveImageFromText(const QByteArray& text, const QString& path, int lines, double maximum, int side)
{
    if (text.isNull()) {
        kvLog(QStringLiteral("ERROR: didn't find 1D LUT at %1").arg(path));
        return nullptr;
    }
    if (kvLUTLineCount(text) != lines) {
        kvLog(lines == 1024 ? QStringLiteral("ERROR: LUT file must have 1024 (10bit LUT) lines!!")
                            : QStringLiteral("ERROR: LUT file must have 256 (8bit LUT) lines!!"));
        return nullptr;
    }
    const std::vector<double> values = lutColumns(text, 1);
    // Pixels past the last line stay transparent black when side × side exceeds lines.
    std::vector<float> pixels(std::size_t(side) * side * 4, 0.0f);
    for (int i = 0; i < lines && i < side * side; ++i) {
        // Scaled but not clamped: with a maximum of 1023, 512 gives about 0.5005 and a larger
        // entry goes above 1.
        const float v = float(values[std::size_t(i)] / maximum);
        pixels[4 * std::size_t(i)] = pixels[4 * std::size_t(i) + 1] = pixels[4 * std::size_t(i) + 2] = v;
        pixels[4 * std::size_t(i) + 3] = 1.0f;
    }
    const QByteArray data(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * sizeof(float)));
    auto image = KPImage::imageWithBitmap(data, side, side, qsizetype(side) * 16, KPPixelFormat::RGBAf);
    if (!image)
        kvLog(QStringLiteral("ERROR: couldn't create theLutImage"));
    return image;
}

KVToneMapLUTLoader::KVToneMapLUTLoader(Configuration configuration, const void* addressInUnit)
    : mConfiguration(std::move(configuration)), mResourcesFolder(kvUnitResourcesFolder(addressInUnit))
{
    // Resources lies directly inside the unit, so its parent is the unit's folder.
    mUnitFolder = QFileInfo(mResourcesFolder).absolutePath();
}

QStringList KVToneMapLUTLoader::lutFolders() const
{
    QStringList folders;
    auto add = [&folders](const QString& folder) {
        // Cleaned first, so that two spellings of one path compare equal; the earlier position
        // wins and the files are not listed twice.
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders << clean;
    };
    const QString tail = QStringLiteral("/") + mConfiguration.folderName;
    if (!mUnitFolder.isEmpty()) {
        add(QDir(mUnitFolder).filePath(QStringLiteral(KORVANE_FILTERS_LUTS_FROM_UNIT)) + tail);
        add(QDir(mUnitFolder).filePath(QStringLiteral("../../../../share/korvane/LUTs")) + tail);
    }
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The fallback the XDG base directory specification gives for an unset or empty variable; it
    // also has relative entries ignored, as the loop below does.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            add(dir + QStringLiteral("/Korvane/LUTs") + tail);
    // Has to stay the last one added: loadListsLocked labels the files of the final folder as the
    // user's.
    add(KPFolders::applicationSupportDirectory() + QStringLiteral("/Korvane/LUTs") + tail);
    return folders;
}

void KVToneMapLUTLoader::loadLUTsAtPathLocked(const QString& folder, const QString& suffix)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // QString compares by code unit, so the order does not depend on the locale and "B" sorts
    // before "a".
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1Char('.')) || QFileInfo(dir.filePath(entry)).isDir())
            continue;
        // Both lists grow together, since an index into one must name the same file in the other.
        // Only the last suffix is dropped: "a.b.lut" becomes "a.b".
        mNames << QFileInfo(entry).completeBaseName() + suffix;
        mPaths << dir.filePath(entry);
    }
}

void KVToneMapLUTLoader::loadListsLocked()
{
    if (mListsLoaded)
        return;
    // Assigning replaces whatever was loaded before and puts the unit's own file at index 0; the
    // folder files are appended after it.
    mNames = {mConfiguration.entryZeroName};
    mPaths = {QDir(mResourcesFolder).filePath(mConfiguration.entryZeroFile)};
    const QStringList folders = lutFolders();
    for (int i = 0; i < folders.size(); ++i)
        loadLUTsAtPathLocked(folders.at(i), i + 1 < folders.size() ? QStringLiteral(" (System)") : QStringLiteral(" (User)"));
    mListsLoaded = true;
}

void KVToneMapLUTLoader::loadToneMapLUTs()
{
    std::lock_guard lock(mMutex);
    mListsLoaded = false;
    loadListsLocked();
}

QStringList KVToneMapLUTLoader::LUTNames()
{
    std::lock_guard lock(mMutex);
    loadListsLocked();
    return mNames;
}

QStringList KVToneMapLUTLoader::LUTFileNames()
{
    std::lock_guard lock(mMutex);
    loadListsLocked();
    return mPaths;
}

void KVToneMapLUTLoader::reloadLUTs()
{
    std::lock_guard lock(mMutex);
    // The folders are not read here but at the next call that needs the lists.
    mListsLoaded = false;
    mNames.clear();
    mPaths.clear();
    // An index may name another file once the lists are read again.
    mIndexImages.clear();
}

std::shared_ptr<KPImage> KVToneMapLUTLoader::lut1DImageForPathIndex(qint64 index)
{
    std::lock_guard lock(mMutex);
    // A hit needs no folder scan. Failed loads are not stored, so a later call tries the file
    // again.
    if (const auto cached = mIndexImages.value(index))
        return cached;
    loadListsLocked();
    if (index < 0 || index >= mPaths.size()) {
        // A negative index prints as a large unsigned number: -1 shows as 18446744073709551615.
        kvLog(QStringLiteral("ERROR: can't find tone mapping LUT at index %1 (only have %2)")
                  .arg(quint64(index))
                  .arg(mPaths.size()));
        return nullptr;
    }
    const QString path = mPaths.at(index);
    // Runs with the mutex held, so two threads asking for the same index do not both read the
    // file.
    auto image = kvToneMapImageFromEntries(kvToneMapEntriesFromText(kvReadLUTFile(path, mReadCount), path));
    if (image)
        mIndexImages.insert(index, image);
    return image;
}

QByteArray KVToneMapLUTLoader::unsignedShortDataForPathIndex(qint64 index)
{
    QString path;
    {
        // The lock covers only the lookup. The path is copied out, so that reading and parsing do
        // not hold up other threads. Nothing is cached, and each call reads the file again.
        std::lock_guard lock(mMutex);
        loadListsLocked();
        if (index < 0 || index >= mPaths.size()) {
            kvLog(QStringLiteral("ERROR: can't find tone mapping LUT at index %1 (only have %2)")
                      .arg(quint64(index))
                      .arg(mPaths.size()));
            return QByteArray();
        }
        path = mPaths.at(index);
    }
    return unsignedShortDataFor1DLut12bitFromPath(path);
}

std::shared_ptr<KPImage> KVToneMapLUTLoader::fixedImage()
{
    std::lock_guard lock(mMutex);
    // Needs no lists, as the path comes from the configuration. A failed load leaves this null and
    // is tried again at the next call.
    if (!mFixedImage) {
        const QString path = QDir(mResourcesFolder).filePath(mConfiguration.entryZeroFile);
        mFixedImage = kvToneMapImageFromEntries(kvToneMapEntriesFromText(kvReadLUTFile(path, mReadCount), path));
    }
    return mFixedImage;
}

std::shared_ptr<KPImage> KVToneMapLUTLoader::imageFor1DLut12bitFromPath(const QString& path)
{
    // Takes no lock: the only loader state touched is the atomic read count.
    return kvToneMapImageFromEntries(kvToneMapEntriesFromText(kvReadLUTFile(path, mReadCount), path));
}

QByteArray KVToneMapLUTLoader::unsignedShortDataFor1DLut12bitFromPath(const QString& path)
{
    return kvToneMapShortDataFromText(kvReadLUTFile(path, mReadCount), path);
}

void KVToneMapLUTLoader::registerClassOperations(KPFilterRegistry* registry, const QString& className)
{
    // The operations capture this, so the loader must outlive their use through the registry. A
    // missing argument arrives as an invalid QVariant, which reads as index 0 or as an empty path;
    // null results are handed back as an invalid QVariant.
    auto add = [&](const char* name, KPFilterRegistry::ClassOperation operation) {
        registry->registerClassOperation(className, QString::fromLatin1(name), std::move(operation));
    };
    add("LUTNames", [this](const QVariantList&) { return QVariant(LUTNames()); });
    add("LUTFileNames", [this](const QVariantList&) { return QVariant(LUTFileNames()); });
    add("loadToneMapLUTs", [this](const QVariantList&) {
        loadToneMapLUTs();
        return QVariant(true);
    });
    add("reloadLUTs", [this](const QVariantList&) {
        reloadLUTs();
        return QVariant(true);
    });
    add("lut1DImageForPathIndex:", [this](const QVariantList& arguments) {
        const auto image = lut1DImageForPathIndex(arguments.value(0).toLongLong());
        return image ? kpObjectValue(image) : QVariant();
    });
    add("unsignedShortDataForPathIndex:", [this](const QVariantList& arguments) {
        const QByteArray data = unsignedShortDataForPathIndex(arguments.value(0).toLongLong());
        return data.isNull() ? QVariant() : QVariant(data);
    });
    add("imageFor1DLut12bitFromPath:", [this](const QVariantList& arguments) {
        const auto image = imageFor1DLut12bitFromPath(arguments.value(0).toString());
        return image ? kpObjectValue(image) : QVariant();
    });
    add("unsignedShortDataFor1DLut12bitFromPath:", [this](const QVariantList& arguments) {
        const QByteArray data = unsignedShortDataFor1DLut12bitFromPath(arguments.value(0).toString());
        return data.isNull() ? QVariant() : QVariant(data);
    });
    add("fileReadCount", [this](const QVariantList&) { return QVariant(fileReadCount()); });
}
