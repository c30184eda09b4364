#pragma once

#include "tools/archive/KVNTapeLibrary.h"

#include <QString>
#include <QVariantMap>

// A tape library in a folder: "library.plist" holds the changers ("changers": identifier, name,
// "slots" of name, "tape" label and, for a drive, the tape's "home" slot) and the tapes'
// capacities in bytes ("tapes": label → "capacity"); one folder per tape label holds one file per
// tape file, named by its starting block. Each tape file is followed by one block for its mark.
class KVNVirtualTapeLibrary : public KVNTapeLibrary {
public:
    // 52 when the folder or its library.plist is missing or unreadable.
    static KVNArchiveFailure open(const QString& folder, std::unique_ptr<KVNTapeLibrary>& library);

    std::vector<KVNChangerInfo> changers() override;
    KVNArchiveFailure slotsOfChanger(const std::string& changer, std::vector<KVNSlotInfo>& slotList) override;
    KVNArchiveFailure load(const std::string& tapeLabel, std::string& changer, std::string& drive) override;
    KVNArchiveFailure unload(const std::string& changer, const std::string& drive) override;
    KVNArchiveFailure openDrive(const std::string& changer, const std::string& drive,
                                std::unique_ptr<KVNTapeDrive>& opened) override;
    bool knowsTape(const std::string& tapeLabel) override;
    uint64_t knownFreeBytes(const std::string& tapeLabel) override;
    std::string archiveIdentifierPrefix() const override { return "VIRTUAL-"; }

    // The block behind the last complete tape file of the tape folder.
    static uint64_t endOfDataBlock(const QString& tapeFolder);

private:
    KVNVirtualTapeLibrary(QString folder, QVariantMap contents);
    KVNArchiveFailure save();
    uint64_t capacity(const std::string& tapeLabel) const;

    QString mFolder;
    QVariantMap mContents;
};
