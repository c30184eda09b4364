#pragma once

// The LUT files and LUT images of the tone-curve filters: the four-column tone-map format, the
// one-column curve format, and the lists of tone-map LUTs in the unit and the LUT folders.

#include "platform/image/KPImage.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>

class KPFilterRegistry;

// One file read: counted by each loader (its read hook), the text or a null array.
QByteArray kvReadLUTFile(const QString& path, std::atomic<int>& readCount);

// The lines of a LUT text: 1 plus the line feeds among all bytes but the last; -1 for texts
// shorter than 2 bytes.
int kvLUTLineCount(const QByteArray& text);

// Four-column tone-map files (1024 or 4096 lines of "index c2 c3 c4", 16-bit codes): the RGBA
// float entries (red column 4, green column 3, blue column 2, over 65535) or an empty list, with
// the failures logged. An unscannable line repeats the entry before it (0 for the first).
std::vector<float> kvToneMapEntriesFromText(const QByteArray& text, const QString& path);
// The image of the entries: 32 × 32 for 1024, 64 × 64 for 4096.
std::shared_ptr<KPImage> kvToneMapImageFromEntries(const std::vector<float>& entries);
// The 1024 12-bit values (column 2 × 0.0625, truncated; every fourth entry of a 4096-line file).
QByteArray kvToneMapShortDataFromText(const QByteArray& text, const QString& path);

// One-column curve files: exactly lines entries of 0 … maximum, as a side × side grey image.
std::shared_ptr<KPImage> kvCurveImageFromText(const QByteArray& text, const QString& path, int lines, double maximum,
                                              int side);

// The tone-map LUT list of one filter unit: entry 0 is the file in the unit, then the files of
// the system LUT folders and of the user's, each folder sorted by name. Thread-safe; images are
// cached by index (emptied by reloadLUTs) and under the fixed key (kept).
class KVToneMapLUTLoader
{
public:
    struct Configuration
    {
        QString entryZeroName;
        QString entryZeroFile;
        QString folderName;
        QString fixedKey;
    };
    KVToneMapLUTLoader(Configuration configuration, const void* addressInUnit);

    QStringList LUTNames();
    QStringList LUTFileNames();
    void loadToneMapLUTs();
    void reloadLUTs();
    std::shared_ptr<KPImage> lut1DImageForPathIndex(qint64 index);
    QByteArray unsignedShortDataForPathIndex(qint64 index);
    std::shared_ptr<KPImage> fixedImage();
    std::shared_ptr<KPImage> imageFor1DLut12bitFromPath(const QString& path);
    QByteArray unsignedShortDataFor1DLut12bitFromPath(const QString& path);
    // The system LUT folders in search order, then the user's (last).
    QStringList lutFolders() const;
    int fileReadCount() const { return mReadCount.load(); }

    // Registers the loader's class operations under its class name.
    void registerClassOperations(KPFilterRegistry* registry, const QString& className);

private:
    void loadListsLocked();
    void loadLUTsAtPathLocked(const QString& folder, const QString& suffix);

    Configuration mConfiguration;
    QString mResourcesFolder;
    QString mUnitFolder;
    std::mutex mMutex;
    bool mListsLoaded = false;
    QStringList mNames;
    QStringList mPaths;
    QHash<qint64, std::shared_ptr<KPImage>> mIndexImages;
    std::shared_ptr<KPImage> mFixedImage;
    std::atomic<int> mReadCount{0};
};
