/*
 * Imitates a tape library in a folder: library.plist says which tape is in which slot, and each
 * tape is a subfolder with one file per tape file, named by the block it starts at. load() and
 * unload() move a label between slot entries in mContents and save the list; openDrive() then
 * hands out a KVNVirtualTapeDrive on the folder of the tape in that drive. Block numbers follow
 * the rule that a tape file is followed by a mark that takes one block, and writing, seeking and
 * the free space calculation all depend on it.
 */
#include "tools/archive/KVNVirtualTapeLibrary.h"

#include "platform/core/KPPropertyList.h"
#include "tools/common/KVNCacheControl.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kVirtualChangersKey = QStringLiteral("changers");
const QString kVirtualSlotsKey = QStringLiteral("slots");
const QString kVirtualTapeKey = QStringLiteral("tape");
// Kept on a drive entry while it holds a tape: the name of the slot the tape came from, written by
// load() and removed by unload().
const QString kVirtualHomeKey = QStringLiteral("home");

KVNArchiveFailure virtualFailure(int status, const std::string& message)
{
    return KVNArchiveFailure{status, message};
}

// A tape as a folder. A tape file being written is called "<start>.partial" and gets its plain
// number only when its mark is written, so an interrupted one does not count as part of the tape.
// One descriptor serves either reading or writing, and mWriting tells which.
class KVNVirtualTapeDrive : public KVNTapeDrive {
public:
    KVNVirtualTapeDrive(QString folder, std::string label, uint64_t capacity)
        : mFolder(std::move(folder)), mLabel(std::move(label)), mCapacity(capacity)
    {
    }
    ~KVNVirtualTapeDrive() override
    {
        if (mFd >= 0)
            ::close(mFd);
        if (mWriting)  // a tape file without its mark is no tape file
            QFile::remove(partialPath());
    }

    // Drops an unfinished tape file, then works the end out from the files in the folder. This
    // must come before appending, because mFileStart, set here, becomes the name of the next tape
    // file.
    KVNArchiveFailure seekToEndOfData(uint64_t& block) override
    {
        closeFile();
        mPosition = KVNVirtualTapeLibrary::endOfDataBlock(mFolder);
        mFileStart = mPosition;
        block = mPosition;
        return {};
    }

    // Works only for blocks where a tape file starts. With a file of 10 blocks at 0 and its mark
    // at block 10, the next starts at 11: seeking to 0 or 11 succeeds, seeking to 5 finds no such
    // file and fails. After a failure nothing is open and the position is unchanged.
    KVNArchiveFailure seekToBlock(uint64_t block) override
    {
        closeFile();
        const QString path = mFolder + QLatin1Char('/') + QString::number(block);
        mFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (mFd < 0)
            return virtualFailure(KVNArchiveSlicesInvalid,
                                  "no archive starts at block " + std::to_string(block) + " of tape " + mLabel);
        mPosition = block;
        mFileStart = block;
        return {};
    }

    uint64_t position() const override { return mPosition; }

    uint64_t freeBytes() const override
    {
        const uint64_t used = mPosition * KVNTapeBlockSize;
        // The comparison keeps the unsigned subtraction from wrapping when the position is beyond
        // the capacity.
        return used < mCapacity ? mCapacity - used : 0;
    }

    KVNArchiveFailure writeBlock(const char* data, bool& endOfMedium) override
    {
        endOfMedium = false;
        // The block and the tape file's mark must fit.
        if ((mPosition + 2) * KVNTapeBlockSize > mCapacity) {
            // With a capacity of 1 MiB, which is four blocks, a write at position 2 passes because
            // 2 + 2 is 4, and one at position 3 is refused. Three data blocks fit, and the fourth
            // remains for the mark.
            endOfMedium = true;
            return virtualFailure(KVNArchiveTapesFilledUp, "tape " + mLabel + " is full");
        }
        // The file is created with the first block and not by the seek, so a tape that is only
        // positioned gets no empty file. O_TRUNC discards what an interrupted run may have left
        // under the same partial name.
        if (!mWriting) {
            mFd = ::open(QFile::encodeName(partialPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                         0644);
            if (mFd < 0)
                return virtualFailure(KVNArchiveDeviceUnavailable,
                                      "cannot write tape " + mLabel + ": " + strerror(errno));
            mWriting = true;
        }
        size_t done = 0;
        // A write to a file may take less than was asked for, so the rest is written in further
        // rounds until the block is whole; only then does the position advance.
        while (done < KVNTapeBlockSize) {
            const ssize_t written = ::write(mFd, data + done, KVNTapeBlockSize - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return virtualFailure(KVNArchiveDeviceUnavailable,
                                      "cannot write tape " + mLabel + ": " + strerror(errno));
            done += size_t(written);
        }
        ++mPosition;
        return {};
    }

    // Flushes, closes and renames in this order, so the data has been flushed before the file
    // appears under its number. A mark without preceding blocks creates no file but still advances
    // the position.
    KVNArchiveFailure writeFileMark() override
    {
        if (mWriting) {
            int error = 0;
            // If the flush fails, mWriting stays set, so the next seek or the destructor removes
            // the partial file.
            if (!KVNCacheControl::flushToDevice(mFd, &error))
                return virtualFailure(KVNArchiveDeviceUnavailable,
                                      "cannot write tape " + mLabel + ": " + strerror(error));
            ::close(mFd);
            mFd = -1;
            mWriting = false;
            const QString finalPath = mFolder + QLatin1Char('/') + QString::number(mFileStart);
            if (::rename(QFile::encodeName(partialPath()).constData(), QFile::encodeName(finalPath).constData()) != 0)
                return virtualFailure(KVNArchiveDeviceUnavailable,
                                      "cannot write tape " + mLabel + ": " + strerror(errno));
        }
        // The mark counts as one block: after 10 blocks from block 0 the position goes from 10 to
        // 11, the same start that endOfDataBlock() works out from the file's size.
        ++mPosition;
        mFileStart = mPosition;
        return {};
    }

    KVNArchiveFailure readBlock(char* buffer, size_t& length) override
    {
        length = 0;
        // While writing, mFd is open for writing only, so a seekToBlock() is needed before
        // reading.
        if (mFd < 0 || mWriting)
            return virtualFailure(KVNArchiveDeviceUnavailable, "tape " + mLabel + " is not open for reading");
        // Collects short reads until the block is full or the file ends. The last block may
        // therefore be shorter than KVNTapeBlockSize, and at the end of the file length is 0 with
        // no failure.
        while (length < KVNTapeBlockSize) {
            const ssize_t got = ::read(mFd, buffer + length, KVNTapeBlockSize - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return virtualFailure(KVNArchiveDeviceUnavailable,
                                      "cannot read tape " + mLabel + ": " + strerror(errno));
            if (got == 0)
                break;
            length += size_t(got);
        }
        // A shorter last block still counts as a whole one, in line with the rounding in
        // endOfDataBlock(). The end of the file does not move the position.
        if (length > 0)
            ++mPosition;
        return {};
    }

private:
    // The suffix makes the name non-numeric, so endOfDataBlock() passes over it and seekToBlock()
    // does not find it.
    QString partialPath() const { return mFolder + QLatin1Char('/') + QString::number(mFileStart) + ".partial"; }
    // Builds the partial name from mFileStart, so the seeks must call this before they change that
    // field; otherwise the unfinished file would be left behind.
    void closeFile()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        if (mWriting)
            QFile::remove(partialPath());
        mWriting = false;
    }

    QString mFolder;
    std::string mLabel;
    uint64_t mCapacity = 0;
    uint64_t mPosition = 0;
    uint64_t mFileStart = 0;
    int mFd = -1;
    bool mWriting = false;
};

// The kind of a slot is told by its name alone. A name that starts with neither "Drive" nor
// "Slot", such as MailSlot0, is a place a tape can be loaded from but not a general destination
// for unload().
bool virtualIsDrive(const QString& slotName)
{
    return slotName.startsWith(QLatin1String("Drive"));
}

bool virtualIsRegularSlot(const QString& slotName)
{
    return slotName.startsWith(QLatin1String("Slot"));
}

} // namespace

KVNVirtualTapeLibrary::KVNVirtualTapeLibrary(QString folder, QVariantMap contents)
    : mFolder(std::move(folder)), mContents(std::move(contents))
{
}

KVNArchiveFailure KVNVirtualTapeLibrary::open(const QString& folder, std::unique_ptr<KVNTapeLibrary>& library)
{
    if (folder.isEmpty())
        return virtualFailure(KVNArchiveDeviceUnavailable,
                              "no virtual tape library: KORVANE_VIRTUAL_TAPE_LIBRARY is not set");
    QFile file(folder + QStringLiteral("/library.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return virtualFailure(KVNArchiveDeviceUnavailable,
                              "no virtual tape library at " + QFile::encodeName(folder).toStdString());
    const QVariant contents = kpPropertyListFromData(file.readAll());
    // Catches data that is no property list as well as one whose top level is not a dictionary,
    // before the other methods look up keys in it.
    if (contents.typeId() != QMetaType::QVariantMap)
        return virtualFailure(KVNArchiveDeviceUnavailable,
                              "damaged virtual tape library at " + QFile::encodeName(folder).toStdString());
    library.reset(new KVNVirtualTapeLibrary(folder, contents.toMap()));
    return {};
}

KVNArchiveFailure KVNVirtualTapeLibrary::save()
{
    // QSaveFile writes to a temporary file and replaces library.plist only on commit, so a failed
    // write leaves the old list intact.
    QSaveFile file(mFolder + QStringLiteral("/library.plist"));
    if (!file.open(QIODevice::WriteOnly) || file.write(kpPropertyListData(mContents, KPPropertyListFormat::XML)) < 0 ||
        !file.commit())
        return virtualFailure(KVNArchiveDeviceUnavailable, "cannot update the virtual tape library");
    return {};
}

std::vector<KVNChangerInfo> KVNVirtualTapeLibrary::changers()
{
    std::vector<KVNChangerInfo> result;
    for (const QVariant& changer : mContents.value(kVirtualChangersKey).toList()) {
        const QVariantMap map = changer.toMap();
        result.push_back({map.value(QStringLiteral("identifier")).toString().toStdString(),
                          map.value(QStringLiteral("name")).toString().toStdString()});
    }
    return result;
}

KVNArchiveFailure KVNVirtualTapeLibrary::slotsOfChanger(const std::string& changer, std::vector<KVNSlotInfo>& slotList)
{
    for (const QVariant& entry : mContents.value(kVirtualChangersKey).toList()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("identifier")).toString().toStdString() != changer)
            continue;
        for (const QVariant& slot : map.value(kVirtualSlotsKey).toList()) {
            const QVariantMap slotMap = slot.toMap();
            const std::string label = slotMap.value(kVirtualTapeKey).toString().toStdString();
            // Whether a slot is full is not stored separately: a missing or empty tape entry means
            // empty. Entries are appended, so slotList keeps what it already held.
            slotList.push_back({slotMap.value(QStringLiteral("name")).toString().toStdString(), !label.empty(), label});
        }
        return {};
    }
    return virtualFailure(KVNArchiveDeviceUnavailable, "no changer " + changer);
}

// Looks for the label in the changers in order and moves it into a drive of the changer that holds
// it; a tape already in a drive is reported without any change. The maps and lists are copies, so
// a change must be put back level by level, from slot to list to changer to mContents, before
// save().
KVNArchiveFailure KVNVirtualTapeLibrary::load(const std::string& tapeLabel, std::string& changer, std::string& drive)
{
    QVariantList changers = mContents.value(kVirtualChangersKey).toList();
    const QString label = QString::fromStdString(tapeLabel);
    for (qsizetype c = 0; c < changers.size(); ++c) {
        QVariantMap changerMap = changers[c].toMap();
        QVariantList slotList = changerMap.value(kVirtualSlotsKey).toList();
        qsizetype home = -1;
        for (qsizetype s = 0; s < slotList.size(); ++s) {
            const QVariantMap slot = slotList[s].toMap();
            if (slot.value(kVirtualTapeKey).toString() != label)
                continue;
            if (virtualIsDrive(slot.value(QStringLiteral("name")).toString())) {
                changer = changerMap.value(QStringLiteral("identifier")).toString().toStdString();
                drive = slot.value(QStringLiteral("name")).toString().toStdString();
                return {};
            }
            home = s;
            break;
        }
        if (home < 0)
            continue;
        // Set before a drive is chosen, because the unload() call below needs the changer's name.
        changer = changerMap.value(QStringLiteral("identifier")).toString().toStdString();
        qsizetype freeDrive = -1;
        for (qsizetype s = 0; s < slotList.size() && freeDrive < 0; ++s) {
            const QVariantMap slot = slotList[s].toMap();
            if (virtualIsDrive(slot.value(QStringLiteral("name")).toString()) &&
                slot.value(kVirtualTapeKey).toString().isEmpty())
                freeDrive = s;
        }
        // Taken drives are tried in order until one can be unloaded; a drive whose tape finds no
        // free slot is passed over.
        if (freeDrive < 0) {
            // Every drive is taken: the first drive whose tape can go back makes room.
            for (qsizetype s = 0; s < slotList.size() && freeDrive < 0; ++s) {
                const QString name = slotList[s].toMap().value(QStringLiteral("name")).toString();
                if (virtualIsDrive(name) && !unload(changer, name.toStdString())) {
                    freeDrive = s;
                    // unload() has changed mContents, so the local copies are out of date. Writing
                    // them back would put the unloaded tape into its old place again. The indices
                    // c and home still hold, as unload() adds and removes no slots and does not
                    // use the full home slot.
                    changerMap = mContents.value(kVirtualChangersKey).toList()[c].toMap();
                    slotList = changerMap.value(kVirtualSlotsKey).toList();
                }
            }
        }
        if (freeDrive < 0)
            return virtualFailure(KVNArchiveNoDriveOrSlot, "no drive is free for tape " + tapeLabel);
        QVariantMap homeSlot = slotList[home].toMap();
        QVariantMap driveSlot = slotList[freeDrive].toMap();
        driveSlot.insert(kVirtualTapeKey, label);
        // Remembers the slot by name, so that unload() can return the tape there even in a later
        // run.
        driveSlot.insert(kVirtualHomeKey, homeSlot.value(QStringLiteral("name")));
        homeSlot.remove(kVirtualTapeKey);
        slotList[home] = homeSlot;
        slotList[freeDrive] = driveSlot;
        changerMap.insert(kVirtualSlotsKey, slotList);
        changers = mContents.value(kVirtualChangersKey).toList();
        changers[c] = changerMap;
        mContents.insert(kVirtualChangersKey, changers);
        drive = driveSlot.value(QStringLiteral("name")).toString().toStdString();
        return save();
    }
    return virtualFailure(KVNArchiveNoDriveOrSlot, "tape " + tapeLabel + " is in no slot of the library");
}

// Moves the label back to a slot entry and saves. A drive that is already empty is a success and
// writes nothing.
KVNArchiveFailure KVNVirtualTapeLibrary::unload(const std::string& changer, const std::string& drive)
{
    QVariantList changers = mContents.value(kVirtualChangersKey).toList();
    for (qsizetype c = 0; c < changers.size(); ++c) {
        QVariantMap changerMap = changers[c].toMap();
        if (changerMap.value(QStringLiteral("identifier")).toString().toStdString() != changer)
            continue;
        QVariantList slotList = changerMap.value(kVirtualSlotsKey).toList();
        qsizetype driveIndex = -1;
        for (qsizetype s = 0; s < slotList.size(); ++s)
            if (slotList[s].toMap().value(QStringLiteral("name")).toString().toStdString() == drive)
                driveIndex = s;
        if (driveIndex < 0)
            return virtualFailure(KVNArchiveDeviceUnavailable, "no drive " + drive + " in changer " + changer);
        QVariantMap driveSlot = slotList[driveIndex].toMap();
        if (driveSlot.value(kVirtualTapeKey).toString().isEmpty())
            return {};
        const QString home = driveSlot.value(kVirtualHomeKey).toString();
        qsizetype target = -1;
        // The home slot is matched by name whatever its kind, so a tape that came from a mail slot
        // can go back there. If Slot3 is taken in the meantime, the second pass uses the first
        // empty entry named "Slot...".
        for (qsizetype s = 0; s < slotList.size() && target < 0; ++s) {
            const QVariantMap slot = slotList[s].toMap();
            if (slot.value(QStringLiteral("name")).toString() == home && slot.value(kVirtualTapeKey).toString().isEmpty())
                target = s;
        }
        for (qsizetype s = 0; s < slotList.size() && target < 0; ++s) {
            const QVariantMap slot = slotList[s].toMap();
            if (virtualIsRegularSlot(slot.value(QStringLiteral("name")).toString()) &&
                slot.value(kVirtualTapeKey).toString().isEmpty())
                target = s;
        }
        if (target < 0)
            return virtualFailure(KVNArchiveNoDriveOrSlot, "no free slot for the tape in " + drive);
        QVariantMap targetSlot = slotList[target].toMap();
        // The label is copied to the target before it is removed from the drive; the other way
        // round it would be lost.
        targetSlot.insert(kVirtualTapeKey, driveSlot.value(kVirtualTapeKey));
        driveSlot.remove(kVirtualTapeKey);
        driveSlot.remove(kVirtualHomeKey);
        slotList[target] = targetSlot;
        slotList[driveIndex] = driveSlot;
        changerMap.insert(kVirtualSlotsKey, slotList);
        changers[c] = changerMap;
        mContents.insert(kVirtualChangersKey, changers);
        return save();
    }
    return virtualFailure(KVNArchiveDeviceUnavailable, "no changer " + changer);
}

// A missing table, tape or capacity entry gives 0 at each step of the chain. A drive opened with
// that has no free bytes and refuses its first block as full.
uint64_t KVNVirtualTapeLibrary::capacity(const std::string& tapeLabel) const
{
    return mContents.value(QStringLiteral("tapes"))
        .toMap()
        .value(QString::fromStdString(tapeLabel))
        .toMap()
        .value(QStringLiteral("capacity"))
        .toULongLong();
}

KVNArchiveFailure KVNVirtualTapeLibrary::openDrive(const std::string& changer, const std::string& drive,
                                                   std::unique_ptr<KVNTapeDrive>& opened)
{
    std::vector<KVNSlotInfo> slotList;
    if (KVNArchiveFailure failure = slotsOfChanger(changer, slotList))
        return failure;
    for (const KVNSlotInfo& slot : slotList) {
        if (slot.name != drive)
            continue;
        if (slot.label.empty())
            return virtualFailure(KVNArchiveDeviceUnavailable, "drive " + drive + " holds no tape");
        const QString folder = mFolder + QLatin1Char('/') + QString::fromStdString(slot.label);
        // Creates the folder the first time a tape is opened. An empty folder is a blank tape,
        // whose end of data is block 0.
        if (!QDir().mkpath(folder))
            return virtualFailure(KVNArchiveDeviceUnavailable, "cannot open tape " + slot.label);
        opened = std::make_unique<KVNVirtualTapeDrive>(folder, slot.label, capacity(slot.label));
        return {};
    }
    return virtualFailure(KVNArchiveDeviceUnavailable, "no drive " + drive + " in changer " + changer);
}

bool KVNVirtualTapeLibrary::knowsTape(const std::string& tapeLabel)
{
    // Tests for the entry itself and not for its capacity, so a tape listed without one is known
    // but has no room.
    return mContents.value(QStringLiteral("tapes")).toMap().contains(QString::fromStdString(tapeLabel));
}

uint64_t KVNVirtualTapeLibrary::knownFreeBytes(const std::string& tapeLabel)
{
    // Uses the same block count as seekToEndOfData(), so the result agrees with freeBytes() after
    // that seek. No drive is needed, and a tape that was not opened yet has no folder and counts
    // as unused.
    const uint64_t used =
        endOfDataBlock(mFolder + QLatin1Char('/') + QString::fromStdString(tapeLabel)) * KVNTapeBlockSize;
    const uint64_t total = capacity(tapeLabel);
    return used < total ? total - used : 0;
}

// The end is the largest end among the numbered files, so the order of the listing does not
// matter. With file 0 of 10 blocks and file 11 of two and a half blocks, the ends are 0 + 10 + 1 =
// 11 and 11 + 3 + 1 = 15, and the result is 15.
uint64_t KVNVirtualTapeLibrary::endOfDataBlock(const QString& tapeFolder)
{
    uint64_t end = 0;
    const QDir dir(tapeFolder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        bool numeric = false;
        const uint64_t start = info.fileName().toULongLong(&numeric);
        if (!numeric)
            continue;
        // Rounds up, so a partly filled last block takes a whole one: one byte more than 2 blocks
        // counts as 3.
        const uint64_t blocks = (uint64_t(info.size()) + KVNTapeBlockSize - 1) / KVNTapeBlockSize;
        end = std::max(end, start + blocks + 1);
    }
    return end;
}
