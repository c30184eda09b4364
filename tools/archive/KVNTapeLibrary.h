#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Fixed tape blocks of 256 KiB: every tape file is written in whole blocks.
inline constexpr size_t KVNTapeBlockSize = 256 * 1024;
// Blocks that may wait for the drive (256 MiB): reading and hashing run on their own threads, so
// that a drive keeps streaming while files are opened and read. The queue rides out stalls of
// the source and of the drive of a tenth of a second and more (a disk writing back hundreds of
// megabytes at once answers no reads meanwhile) without the hasher running dry.
inline constexpr size_t KVNArchiveQueuedBlocks = 1024;

// The tool's exit statuses.
enum KVNArchiveStatus : int {
    KVNArchiveSuccess = 0,
    KVNArchiveNoDriveOrSlot = 51,
    KVNArchiveDeviceUnavailable = 52,
    KVNArchiveNotEnoughTapes = 53,
    KVNArchiveAllTapesFull = 54,
    KVNArchiveSourceInvalid = 55,
    KVNArchiveBadOptions = 56,
    KVNArchiveDestinationInvalid = 57,
    KVNArchiveSlicesInvalid = 58,
    KVNArchiveNoQuery = 200,
    KVNArchiveTapesFilledUp = 201,
    KVNArchiveNextSliceNeeded = 202,
};

// A failure with the exit status it ends the run with and the text of its "ERROR: " line.
struct KVNArchiveFailure {
    int status = 0;
    std::string message;
    explicit operator bool() const { return status != 0; }
};

struct KVNChangerInfo {
    std::string identifier;
    std::string name;
};

struct KVNSlotInfo {
    std::string name;   // "Drive0", "MailSlot0", "Slot1", ...
    bool full = false;
    std::string label;  // empty when the slot is empty or its tape has no label
};

// A tape in a drive, opened to append or to read.
class KVNTapeDrive {
public:
    virtual ~KVNTapeDrive() = default;
    // Moves behind the last tape file; the block there.
    virtual KVNArchiveFailure seekToEndOfData(uint64_t& block) = 0;
    virtual KVNArchiveFailure seekToBlock(uint64_t block) = 0;
    virtual uint64_t position() const = 0;
    // Bytes that may still be written, as far as known.
    virtual uint64_t freeBytes() const = 0;
    // One whole block. endOfMedium is set (and the status is 201) when the tape is full.
    virtual KVNArchiveFailure writeBlock(const char* data, bool& endOfMedium) = 0;
    // Ends the tape file that was written since the last seek.
    virtual KVNArchiveFailure writeFileMark() = 0;
    // One block into buffer (KVNTapeBlockSize bytes); 0 bytes at the end of the tape file.
    virtual KVNArchiveFailure readBlock(char* buffer, size_t& length) = 0;
};

// A tape library: its changers, their slots, and the drives.
class KVNTapeLibrary {
public:
    virtual ~KVNTapeLibrary() = default;
    virtual std::vector<KVNChangerInfo> changers() = 0;
    virtual KVNArchiveFailure slotsOfChanger(const std::string& changer, std::vector<KVNSlotInfo>& slotList) = 0;
    // Puts the tape into a drive (the first free one) unless it is in one; the drive's name.
    virtual KVNArchiveFailure load(const std::string& tapeLabel, std::string& changer, std::string& drive) = 0;
    // Moves the drive's tape back to its home slot (or the first free slot).
    virtual KVNArchiveFailure unload(const std::string& changer, const std::string& drive) = 0;
    virtual KVNArchiveFailure openDrive(const std::string& changer, const std::string& drive,
                                        std::unique_ptr<KVNTapeDrive>& opened) = 0;
    // Whether the library can tell the tape's capacity: it knows the tape.
    virtual bool knowsTape(const std::string& tapeLabel) = 0;
    // The tape's free capacity in bytes as far as known without loading it.
    virtual uint64_t knownFreeBytes(const std::string& tapeLabel) = 0;
    // Identifiers of archives written on this library begin with this text.
    virtual std::string archiveIdentifierPrefix() const = 0;
};
