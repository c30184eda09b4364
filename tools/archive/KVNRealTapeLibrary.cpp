/*
 * Moves cartridges by running mtx and mt as child processes, and positions, reads and writes tapes
 * through ioctl, read and write calls on a KVNTapeDeviceIO. The usual path is load(), which looks
 * a tape up by label in the parsed mtx status and has it put into a drive, then openDrive(), which
 * opens that drive's device and hands out a KVNRealTapeDrive. The two share mLoaded, a note of the
 * last load that spares a second status query; load() and unload() clear it before they do
 * anything else. Changer and drive settings come from the user defaults, and a drive's element
 * number is the index of its device in the configured list.
 */
#include "tools/archive/KVNRealTapeLibrary.h"

#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPTask.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <unistd.h>

int KVNTapeDeviceIO::open(const char* path, int flags)
{
    // O_CLOEXEC keeps the tape descriptor out of the mtx and mt processes that are started later,
    // which would otherwise inherit it and hold the device open.
    return ::open(path, flags | O_CLOEXEC);
}

int KVNTapeDeviceIO::ioctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

long KVNTapeDeviceIO::read(int fd, void* buffer, size_t length)
{
    return ::read(fd, buffer, length);
}

long KVNTapeDeviceIO::write(int fd, const void* buffer, size_t length)
{
    return ::write(fd, buffer, length);
}

int KVNTapeDeviceIO::close(int fd)
{
    return ::close(fd);
}

// Turns the text of mtx status into elements in the order of its lines; lines that match neither
// pattern, such as headings, are dropped. For example "Data Transfer Element 0:Full (Storage
// Element 3 Loaded):VolumeTag = ABC123L6" becomes Drive0, full, with homeSlot 3 and label
// ABC123L6.
std::vector<KVNMtxElement> kvnParseMtxStatus(const QString& output)
{
    static const QRegularExpression drivePattern(QStringLiteral(
        R"(^\s*Data Transfer Element (\d+):(Full|Empty)(?: \(Storage Element (\d+) Loaded\))?(?:\s*:\s*VolumeTag\s*=\s*(\S+))?)"));
    // Anchored at the line start, so the "(Storage Element 3 Loaded)" remark inside a drive line
    // cannot be taken for a slot of its own.
    static const QRegularExpression slotPattern(QStringLiteral(
        R"(^\s*Storage Element (\d+)( IMPORT/EXPORT)?\s*:\s*(Full|Empty)(?:\s*:\s*VolumeTag\s*=\s*(\S+))?)"));
    std::vector<KVNMtxElement> elements;
    int mailSlots = 0;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        KVNMtxElement element;
        QRegularExpressionMatch match = drivePattern.match(line);
        if (match.hasMatch()) {
            element.kind = KVNMtxElement::Drive;
            element.number = match.captured(1).toInt();
            element.name = "Drive" + std::to_string(element.number);
            element.full = match.captured(2) == QLatin1String("Full");
            // Without the remark homeSlot stays -1, which equals no parsed element number, so
            // unload() falls through to its search for a free slot.
            if (!match.captured(3).isEmpty())
                element.homeSlot = match.captured(3).toInt();
            element.label = match.captured(4).toStdString();
            elements.push_back(element);
            continue;
        }
        match = slotPattern.match(line);
        if (!match.hasMatch())
            continue;
        element.number = match.captured(1).toInt();
        if (!match.captured(2).isEmpty()) {
            element.kind = KVNMtxElement::MailSlot;
            // Mail slots are named by their order in the output, not by their element number: the
            // first one, say "Storage Element 24 IMPORT/EXPORT:Empty", becomes MailSlot0 but keeps
            // number 24 for mtx.
            element.name = "MailSlot" + std::to_string(mailSlots++);
        } else {
            element.kind = KVNMtxElement::Storage;
            element.name = "Slot" + std::to_string(element.number);
        }
        element.full = match.captured(3) == QLatin1String("Full");
        element.label = match.captured(4).toStdString();
        elements.push_back(element);
    }
    return elements;
}

uint64_t kvnNominalTapeCapacity(const std::string& label)
{
    static const uint64_t capacities[] = {100, 200, 400, 800, 1500, 2500, 6000, 12000};  // GB
    // The size check comes first because the next test reads the second character from the end,
    // which a shorter label does not have.
    if (label.size() < 2 || label[label.size() - 2] != 'L')
        return 0;
    const char generation = label.back();
    if (generation < '1' || generation > '8')
        return 0;
    // The digit picks the table entry: for ABC123L6, '6' - '1' is 5, the entry is 2500, and the
    // result is 2,500,000,000,000 bytes. These are decimal gigabytes, and the table's 64-bit type
    // keeps the product from overflowing.
    return capacities[generation - '1'] * 1000ull * 1000ull * 1000ull;
}

namespace {

KVNArchiveFailure realFailure(int status, const std::string& message)
{
    return KVNArchiveFailure{status, message};
}

// Runs mtx or mt (found on PATH); the output, or 52 with what the tool printed.
KVNArchiveFailure realRunTool(const QString& tool, const QStringList& arguments, QString* output)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return realFailure(KVNArchiveDeviceUnavailable, tool.toStdString() + " is not installed");
    KPTask task(program, arguments);
    // With standard error merged in, the tool's own complaint ends up in the text that the failure
    // message below quotes.
    task.setMergesStandardError(true);
    KPError error;
    if (!task.launch(&error))
        return realFailure(KVNArchiveDeviceUnavailable, "cannot start " + tool.toStdString());
    QByteArray text;
    QByteArray line;
    KPTask::Stream stream;
    // The output is read to its end before the wait, so the tool does not stall on a pipe nobody
    // empties. Each line gets its newline back because kvnParseMtxStatus() splits on it.
    while (task.readLine(&line, &stream))
        text += line + '\n';
    const int status = task.waitUntilExit();
    // Filled before the exit status is looked at, so callers must go by the returned failure and
    // not by whether there is text.
    if (output)
        *output = QString::fromLocal8Bit(text);
    if (status != 0)
        return realFailure(KVNArchiveDeviceUnavailable, (tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')))
                                                                .toStdString() +
                                                            " failed: " + text.trimmed().toStdString());
    return {};
}

constexpr double kRealCapacityMargin = 0.98;  // the early warning comes before the nominal end

// An open tape device. It owns the descriptor from construction on and closes it in its
// destructor. mPosition mirrors the drive's block number: seeks and file marks ask the drive for
// it, while block reads and writes count it along, which saves an ioctl per block.
class KVNRealTapeDrive : public KVNTapeDrive {
public:
    KVNRealTapeDrive(std::shared_ptr<KVNTapeDeviceIO> io, int fd, std::string device, uint64_t capacity)
        : mIO(std::move(io)), mFd(fd), mDevice(std::move(device)), mCapacity(capacity)
    {
    }
    ~KVNRealTapeDrive() override { mIO->close(mFd); }

    // Spaces to the end of the recorded data and then asks the drive where that is, as the block
    // number is not known beforehand. freeBytes() is meaningful for appending only after this
    // call, since mPosition starts at 0.
    KVNArchiveFailure seekToEndOfData(uint64_t& block) override
    {
        if (KVNArchiveFailure failure = operation(MTEOM, 1))
            return failure;
        if (KVNArchiveFailure failure = readPosition())
            return failure;
        block = mPosition;
        return {};
    }

    KVNArchiveFailure seekToBlock(uint64_t block) override
    {
        // mt_count is an int, which is wide enough here: 12 TB in blocks of 256 KiB is about 46
        // million blocks. A failed seek is reported as an invalid slice (58) and not as a device
        // failure (52), because the block number comes from the caller.
        if (KVNArchiveFailure failure = operation(MTSEEK, int(block)))
            return realFailure(KVNArchiveSlicesInvalid, "no archive starts at block " + std::to_string(block) +
                                                            ": " + failure.message);
        return readPosition();
    }

    uint64_t position() const override { return mPosition; }

    uint64_t freeBytes() const override
    {
        // A capacity of 2.5 TB leaves about 2.45 TB usable. The comparison below prevents the
        // unsigned subtraction from wrapping once the position passes that mark, and a capacity of
        // 0 gives 0 free bytes.
        const uint64_t usable = uint64_t(double(mCapacity) * kRealCapacityMargin);
        const uint64_t used = mPosition * KVNTapeBlockSize;
        return used < usable ? usable - used : 0;
    }

    KVNArchiveFailure writeBlock(const char* data, bool& endOfMedium) override
    {
        endOfMedium = false;
        while (true) {
            // One write call makes one tape record in variable block mode, so a short write cannot
            // be completed by a second call as it could for a file; it is reported as a failure.
            // Only an interrupted call is repeated.
            const long written = mIO->write(mFd, data, KVNTapeBlockSize);
            if (written < 0 && errno == EINTR)
                continue;
            if (written == long(KVNTapeBlockSize)) {
                ++mPosition;
                return {};
            }
            // ENOSPC is how the driver reports the end of the medium. The block does not count as
            // written and mPosition stays, so the caller still has this block to put on another
            // tape.
            if (written < 0 && errno == ENOSPC) {
                endOfMedium = true;
                return realFailure(KVNArchiveTapesFilledUp, "end of medium on " + mDevice);
            }
            return realFailure(KVNArchiveDeviceUnavailable,
                               "cannot write " + mDevice + ": " + (written < 0 ? strerror(errno) : "short write"));
        }
    }

    KVNArchiveFailure writeFileMark() override
    {
        if (KVNArchiveFailure failure = operation(MTWEOF, 1))
            return failure;
        // A file mark takes up a position of its own on the tape, so the new block number is taken
        // from the drive and not counted here.
        return readPosition();
    }

    KVNArchiveFailure readBlock(char* buffer, size_t& length) override
    {
        while (true) {
            // One read returns at most one record, so there is no loop to fill the buffer. At a
            // file mark the driver returns 0: that is success with length 0, and mPosition is not
            // advanced.
            const long got = mIO->read(mFd, buffer, KVNTapeBlockSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return realFailure(KVNArchiveDeviceUnavailable, "cannot read " + mDevice + ": " + strerror(errno));
            length = size_t(got);
            if (got > 0)
                ++mPosition;
            return {};
        }
    }

    // A block size of 0 tells the driver to make each write a record of exactly the size passed.
    // openDrive() calls this before it hands the drive out, because the block reads and writes
    // above depend on it.
    KVNArchiveFailure setVariableBlockMode() { return operation(MTSETBLK, 0); }

private:
    KVNArchiveFailure operation(short code, int count)
    {
        struct mtop request {};
        request.mt_op = code;
        request.mt_count = count;
        if (mIO->ioctl(mFd, MTIOCTOP, &request) != 0)
            return realFailure(KVNArchiveDeviceUnavailable, mDevice + ": " + strerror(errno));
        return {};
    }

    KVNArchiveFailure readPosition()
    {
        struct mtpos position {};
        if (mIO->ioctl(mFd, MTIOCPOS, &position) != 0)
            return realFailure(KVNArchiveDeviceUnavailable, mDevice + ": " + strerror(errno));
        // Reached only when the ioctl succeeded; after a failure mPosition keeps its last known
        // value.
        mPosition = uint64_t(position.mt_blkno);
        return {};
    }

    // Shared with the library, so that the destructor can still close the descriptor if the drive
    // outlives the library.
    std::shared_ptr<KVNTapeDeviceIO> mIO;
    int mFd = -1;
    std::string mDevice;
    uint64_t mCapacity = 0;
    uint64_t mPosition = 0;
};

// The changers behind the KVNTapeLibrary interface. Apart from mLoaded it keeps no picture of the
// slots: each operation that needs one runs mtx status again, so changes made by hand or by other
// programs are seen.
class KVNRealTapeLibrary : public KVNTapeLibrary {
public:
    KVNRealTapeLibrary(std::vector<KVNRealChangerConfiguration> changers, std::shared_ptr<KVNTapeDeviceIO> io)
        : mChangers(std::move(changers)), mIO(std::move(io))
    {
    }

    std::vector<KVNChangerInfo> changers() override
    {
        std::vector<KVNChangerInfo> result;
        for (const KVNRealChangerConfiguration& changer : mChangers)
            result.push_back({changer.identifier, changer.name});
        return result;
    }

    KVNArchiveFailure slotsOfChanger(const std::string& changer, std::vector<KVNSlotInfo>& slotList) override
    {
        std::vector<KVNMtxElement> elements;
        if (KVNArchiveFailure failure = status(changer, elements))
            return failure;
        // Elements are appended in mtx order and slotList is not cleared, so a caller who reuses
        // the vector gets the new entries behind the old ones.
        for (const KVNMtxElement& element : elements)
            slotList.push_back({element.name, element.full, element.label});
        return {};
    }

    // Searches the changers in configured order and stops at the first that holds the tape. A
    // changer whose status fails ends the search at once, even if a later one has the tape.
    // Clearing mLoaded first means a failed load leaves no note for openDrive() to rely on.
    KVNArchiveFailure load(const std::string& tapeLabel, std::string& changer, std::string& drive) override
    {
        mLoaded = {};
        for (const KVNRealChangerConfiguration& configuration : mChangers) {
            std::vector<KVNMtxElement> elements;
            if (KVNArchiveFailure failure = status(configuration.identifier, elements))
                return failure;
            const KVNMtxElement* source = nullptr;
            // There is no break, so if a label occurs twice in a changer the last element wins.
            // The pointer stays valid because elements is not changed for the rest of the pass.
            for (const KVNMtxElement& element : elements)
                if (element.full && element.label == tapeLabel)
                    source = &element;
            if (!source)
                continue;
            changer = configuration.identifier;
            // The tape is already in a drive: nothing moves, but the element is noted so that
            // openDrive() can do without a status query.
            if (source->kind == KVNMtxElement::Drive) {
                drive = source->name;
                mLoaded = {changer, *source};
                return {};
            }
            const KVNMtxElement* target = nullptr;
            for (const KVNMtxElement& element : elements)
                if (!target && element.kind == KVNMtxElement::Drive && !element.full)
                    target = &element;
            // unload() asks for a status of its own and does not touch this elements list, which
            // is then out of date for the emptied drive. The source slot is still right: unload()
            // puts a tape only into an empty slot, and the source is full.
            if (!target) {
                // Every drive is taken: the first whose tape can go back makes room.
                for (const KVNMtxElement& element : elements)
                    if (!target && element.kind == KVNMtxElement::Drive && !unload(changer, element.name))
                        target = &element;
            }
            if (!target)
                return realFailure(KVNArchiveNoDriveOrSlot, "no drive is free for tape " + tapeLabel);
            // Checked before the tape moves, so it does not end up in a drive that openDrive()
            // could not open. With two devices configured, drives 0 and 1 pass and Drive2 is
            // refused.
            if (target->number >= int(configuration.drives.size()))
                return realFailure(KVNArchiveDeviceUnavailable,
                                   "no device is configured for " + target->name + " of " + changer);
            if (KVNArchiveFailure failure = realRunTool(QStringLiteral("mtx"),
                                                        {QStringLiteral("-f"), QString::fromStdString(configuration.device),
                                                         QStringLiteral("load"), QString::number(source->number),
                                                         QString::number(target->number)},
                                                        nullptr))
                return failure;
            drive = target->name;
            // The copy may still describe the tape that was just unloaded, so the fill state,
            // label and home slot are all overwritten. For a tape from slot 3 put into drive 0,
            // the note says Drive0, full, home slot 3.
            KVNMtxElement loaded = *target;
            loaded.full = true;
            loaded.label = tapeLabel;
            loaded.homeSlot = source->number;
            mLoaded = {changer, loaded};
            return {};
        }
        return realFailure(KVNArchiveNoDriveOrSlot, "tape " + tapeLabel + " is in no slot of the library");
    }

    // Finds a destination, has the drive eject, then lets the changer move the tape. The
    // destination is settled first so that a full library fails before the tape is taken offline.
    KVNArchiveFailure unload(const std::string& changer, const std::string& drive) override
    {
        mLoaded = {};
        // May be null for an unknown changer; status() looks up the same identifier and fails
        // then, so the pointer is not used before that check.
        const KVNRealChangerConfiguration* configuration = find(changer);
        std::vector<KVNMtxElement> elements;
        if (KVNArchiveFailure failure = status(changer, elements))
            return failure;
        const KVNMtxElement* driveElement = nullptr;
        for (const KVNMtxElement& element : elements)
            if (element.kind == KVNMtxElement::Drive && element.name == drive)
                driveElement = &element;
        if (!driveElement)
            return realFailure(KVNArchiveDeviceUnavailable, "no drive " + drive + " in changer " + changer);
        if (!driveElement->full)
            return {};
        // The home slot is tried first, then the first empty storage slot. If the tape came from
        // slot 3 and that is taken while 5 is the first empty one, it goes to 5. Import/export
        // slots are not considered in either pass.
        int target = -1;
        for (const KVNMtxElement& element : elements)
            if (element.kind == KVNMtxElement::Storage && !element.full && element.number == driveElement->homeSlot)
                target = element.number;
        for (const KVNMtxElement& element : elements)
            if (target < 0 && element.kind == KVNMtxElement::Storage && !element.full)
                target = element.number;
        if (target < 0)
            return realFailure(KVNArchiveNoDriveOrSlot, "no free slot for the tape in " + drive);
        // A drive without a configured device cannot be told to eject, so this step is skipped for
        // it and mtx is asked directly. If mt fails, the changer is not started.
        if (driveElement->number < int(configuration->drives.size())) {
            // The drive rewinds and ejects before the changer may take the tape.
            if (KVNArchiveFailure failure = realRunTool(QStringLiteral("mt"),
                                                        {QStringLiteral("-f"),
                                                         QString::fromStdString(configuration->drives[driveElement->number]),
                                                         QStringLiteral("offline")},
                                                        nullptr))
                return failure;
        }
        // mtx takes the slot before the drive here, as it does for load: "unload 3 0" moves the
        // tape from drive 0 to slot 3.
        return realRunTool(QStringLiteral("mtx"),
                           {QStringLiteral("-f"), QString::fromStdString(configuration->device), QStringLiteral("unload"),
                            QString::number(target), QString::number(driveElement->number)},
                           nullptr);
    }

    KVNArchiveFailure openDrive(const std::string& changer, const std::string& drive,
                                std::unique_ptr<KVNTapeDrive>& opened) override
    {
        const KVNRealChangerConfiguration* configuration = find(changer);
        std::vector<KVNMtxElement> elements;
        // The note is not used up by this, so the drive can be opened again without a query until
        // the next load() or unload().
        if (mLoaded.changer == changer && mLoaded.drive.name == drive) {
            // Just loaded by this run: the changer's status is known without asking it again.
            elements.push_back(mLoaded.drive);
        } else if (KVNArchiveFailure failure = status(changer, elements)) {
            return failure;
        }
        for (const KVNMtxElement& element : elements) {
            if (element.kind != KVNMtxElement::Drive || element.name != drive)
                continue;
            // Leaves the loop for the failure at the end, which covers both a drive that is not in
            // the changer and one that has no device.
            if (element.number >= int(configuration->drives.size()))
                break;
            const std::string& device = configuration->drives[element.number];
            const int fd = mIO->open(device.c_str(), O_RDWR);
            if (fd < 0)
                return realFailure(KVNArchiveDeviceUnavailable, "cannot open " + device + ": " + strerror(errno));
            // The drive object takes over the descriptor before the block mode is set, so the
            // early return below closes it through the destructor. The capacity comes from the
            // label; without a generation in it, freeBytes() reports 0.
            auto tapeDrive = std::make_unique<KVNRealTapeDrive>(mIO, fd, device, kvnNominalTapeCapacity(element.label));
            if (KVNArchiveFailure failure = tapeDrive->setVariableBlockMode())
                return failure;
            opened = std::move(tapeDrive);
            return {};
        }
        return realFailure(KVNArchiveDeviceUnavailable, "no device is configured for " + drive + " of " + changer);
    }

    // A label without an LTO generation gives no capacity: no drive would take a byte for it.
    bool knowsTape(const std::string& tapeLabel) override { return kvnNominalTapeCapacity(tapeLabel) > 0; }

    uint64_t knownFreeBytes(const std::string& tapeLabel) override
    {
        // Without loading the tape only its generation's capacity is known.
        return uint64_t(double(kvnNominalTapeCapacity(tapeLabel)) * kRealCapacityMargin);
    }

    std::string archiveIdentifierPrefix() const override { return ""; }

private:
    // The pointer leads into mChangers, which is not changed after construction, so it stays valid
    // as long as the library. For a repeated identifier the first entry wins.
    const KVNRealChangerConfiguration* find(const std::string& changer) const
    {
        for (const KVNRealChangerConfiguration& configuration : mChangers)
            if (configuration.identifier == changer)
                return &configuration;
        return nullptr;
    }

    KVNArchiveFailure status(const std::string& changer, std::vector<KVNMtxElement>& elements)
    {
        const KVNRealChangerConfiguration* configuration = find(changer);
        if (!configuration)
            return realFailure(KVNArchiveDeviceUnavailable, "no changer " + changer);
        QString output;
        if (KVNArchiveFailure failure = realRunTool(
                QStringLiteral("mtx"),
                {QStringLiteral("-f"), QString::fromStdString(configuration->device), QStringLiteral("status")}, &output))
            return failure;
        // Replaces the caller's list, and only after mtx succeeded; on failure the list is left as
        // it was.
        elements = kvnParseMtxStatus(output);
        return {};
    }

    // The drive that load() last filled and what it holds, until the next changer operation.
    struct LoadedDrive {
        std::string changer;
        KVNMtxElement drive;
    };

    std::vector<KVNRealChangerConfiguration> mChangers;
    std::shared_ptr<KVNTapeDeviceIO> mIO;
    LoadedDrive mLoaded;
};

} // namespace

std::unique_ptr<KVNTapeLibrary> kvnMakeRealTapeLibrary(std::vector<KVNRealChangerConfiguration> changers,
                                                       std::shared_ptr<KVNTapeDeviceIO> io)
{
    return std::make_unique<KVNRealTapeLibrary>(std::move(changers), std::move(io));
}

// Builds the library from the settings alone. No device is touched here, so a wrong path shows up
// later, in the first mtx or open call.
KVNArchiveFailure kvnOpenConfiguredTapeLibrary(std::unique_ptr<KVNTapeLibrary>& library)
{
    std::vector<KVNRealChangerConfiguration> changers;
    for (const QVariant& entry : KPUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("changers"))) {
        const QVariantMap map = entry.toMap();
        KVNRealChangerConfiguration configuration;
        configuration.identifier = map.value(QStringLiteral("identifier")).toString().toStdString();
        configuration.name = map.value(QStringLiteral("name")).toString().toStdString();
        configuration.device = map.value(QStringLiteral("device")).toString().toStdString();
        // The place in this list is the drive's element number, so empty entries are kept:
        // dropping one would shift the drives behind it to the wrong devices.
        for (const QVariant& drive : map.value(QStringLiteral("drives")).toList())
            configuration.drives.push_back(drive.toString().toStdString());
        // An entry needs an identifier to be found by and a device for mtx; others are skipped
        // silently. A missing name or drive list is accepted.
        if (!configuration.identifier.empty() && !configuration.device.empty())
            changers.push_back(std::move(configuration));
    }
    if (changers.empty())
        return realFailure(KVNArchiveDeviceUnavailable, "no tape changer is configured and --stub was not given");
    library = kvnMakeRealTapeLibrary(std::move(changers), std::make_shared<KVNTapeDeviceIO>());
    return {};
}
