#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

#include <QImage>
#include <optional>

class KXChanger;
class KXTapeSlot;
using KXChangerRef = std::shared_ptr<KXChanger>;
using KXTapeSlotRef = std::shared_ptr<KXTapeSlot>;

// The rows of the tape steps: a changer with its occupied drives and slots below it, an
// identified tape in a storage slot, and an occupied drive or slot whose tape is not known. The
// layouts read "name", "icon", "slotInfo", "statusText", "isTape", "tapeSetName" and
// "canBeDeleted" by key.

// A changer; selectable while one of its rows is.
class KXChangerPlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXChangerPlaceholder)

public:
    static std::shared_ptr<KXChangerPlaceholder> placeholderWithChanger(const KXChangerRef& changer);
    KXChangerRef changer() const;
    // "%d of %d slots occupied\n%d tapes in drive".
    QString slotInfo() const;
    // Selectable when a child is; after the children are in place.
    void updateSelectability();

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};

// A tape; selectable while it belongs to no tape set.
class KXTapePlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXTapePlaceholder)

public:
    static inline const QString tapeKey = QStringLiteral("tape");

    static std::shared_ptr<KXTapePlaceholder> placeholderWithTape(const KXTapeRef& tape);
    KXTapeRef tape() const;
    void setTape(const KXTapeRef& tape);
    // The identifier of the slot that holds the tape; null when no known slot does.
    QString slotInfo() const;
    bool canBeDeleted() const;
    // NO hides the row's check box (the rows of a tape set); by default it follows selectability.
    void setShowsCheckBox(bool shows) { mShowsCheckBox = shows; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    std::optional<bool> mShowsCheckBox;
};

// An occupied drive, or a slot whose tape has no identifier: "Unknown", never selectable.
class KXUnknownTapePlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXUnknownTapePlaceholder)

public:
    static std::shared_ptr<KXUnknownTapePlaceholder> placeholderWithTapeSlot(const KXTapeSlotRef& slot);
    KXTapeSlotRef tapeSlot() const;

    QVariant valueForKey(const QString& key) const override;
};

// A tape set with one KXTapePlaceholder child per tape. Never selectable (the marking commands
// pass it by); marked through its own check box.
class KXTapeSetPlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXTapeSetPlaceholder)

public:
    static inline const QString tapeSetKey = QStringLiteral("tapeSet");

    static std::shared_ptr<KXTapeSetPlaceholder> placeholderWithTapeSet(const KXTapeSetRef& tapeSet);
    KXTapeSetRef tapeSet() const;
    void setTapeSet(const KXTapeSetRef& tapeSet);
    QString name() const;
    void setName(const QString& name);
    // "%d of %d tapes online".
    QString statusText() const;
    // YES when no tape row holds archive slices (also without tapes).
    bool canBeDeleted() const;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};

// The image of the tape rows ("lto_drive.jpeg").
QImage kxTapeRowIcon();
