#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <vector>

inline const QString KXClippingAdjustmentUnitIndexKey = QStringLiteral("clippingAdjustmentUnitIndex");
inline const QString KXBlackClippingColorKey = QStringLiteral("blackClippingColor");
inline const QString KXWhiteClippingColorKey = QStringLiteral("whiteClippingColor");
inline const QString KXRangeClippingColorKey = QStringLiteral("rangeClippingColor");
// Posted (no object) when the unit, or one of the three colours, changed in the user defaults.
inline const QString KXClippingAdjustmentUnitIndexChangedNotification =
    QStringLiteral("KvnClippingAdjustmentUnitIndexChanged");
inline const QString KXClippingColorsChangedNotification = QStringLiteral("KvnClippingColorsChanged");

// The visual controls pane (layout "KXPreferencesVisualControlsView"): the unit of the player's
// clipping thresholds and its three clipping colours, stored as "#RRGGBBAA" text. The pane
// writes the defaults of absent keys when it loads and announces every later change of the four
// keys, whoever made it, while it is shown.
class KXPreferencesVisualControlsViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesVisualControlsViewController)
public:
    QString nibName() const override { return QStringLiteral("KXPreferencesVisualControlsView"); }

    // Observes the four keys, then writes unit 0, green, magenta and green where a key is absent.
    void awakeFromNib();

protected:
    void viewDidLoad() override { awakeFromNib(); }

private:
    void defaultsValueChanged(const QString& key);

    std::vector<KPKeyValueObservation> mObservations;
};
