#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <memory>

class KXTapeSlot;
using KXTapeSlotRef = std::shared_ptr<KXTapeSlot>;

// One storage slot, mail slot or drive of a tape changer, as the tape tool reports it; a plain
// observable object, never stored.
class KXTapeSlot : public KPObject
{
    KP_OBJECT(KXTapeSlot)
public:
    // Slot types and states of the tape tool.
    static constexpr int kRegularSlotType = 0;
    static constexpr int kDriveType = 1;
    static constexpr int kMailSlotType = 2;
    static constexpr int kReadyState = 1;
    static constexpr int kEmptyState = 2;

    explicit KXTapeSlot(const QString& identifier = QString());

    QString identifier() const;
    void setIdentifier(const QString& identifier);
    // The identifier of the tape in the slot; null when none (the name is spelled "Identifer").
    QString insertedTapeIdentifer() const;
    void setInsertedTapeIdentifer(const QString& identifier);
    int type() const;
    void setType(int type);
    // 0 until set.
    int state() const;
    void setState(int state);

    bool isRegularSlot() const { return type() == kRegularSlotType; }
    bool isDrive() const { return type() == kDriveType; }
    bool isMailSlot() const { return type() == kMailSlotType; }
    // "lto_drive.png", "lto_mailSlot.png", "lto_regularSlot.png"; null for another type.
    QString iconName() const;
    QString description() const override;
};
