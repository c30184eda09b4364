#pragma once

#include "platform/core/KPColor.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QStringList>
#include <mutex>

// Posted (no object, no user information) when the user renames a label.
inline const QString KXLabelsDidChangeNotification = QStringLiteral("KXLabelsDidChangeNotification");

// NSColor(KXLabelColors): the fixed colours of the eight labels, calibrated RGB.
namespace KXLabelColors {
KPColor noneLabelColor();
KPColor redLabelColor();
KPColor orangeLabelColor();
KPColor yellowLabelColor();
KPColor greenLabelColor();
KPColor blueLabelColor();
KPColor purpleLabelColor();
KPColor grayLabelColor();
} // namespace KXLabelColors

// The process-wide owner of the eight labels' keys ("label0" … "label7"), their names (user
// defaults over registered defaults) and colours. The names are re-read when the user defaults
// change: on the main thread at once, from other threads on the main thread with the
// notification, so that readers on the main thread never see a half-made list. The images and
// the label menu belong to the user-interface library (XMImageFactory, XMLabelMenu).
class KXLabelController : public KPObject
{
    KP_OBJECT(KXLabelController)
public:
    // Created on first use (registering the defaults first); lives as long as the process.
    static KXLabelController& sharedController();
    static void registerDefaults();
    static QStringList defaultLabelNames();

    QStringList labelKeys() const;
    QStringList labelValues() const;
    QHash<QString, KPColor> labelColors() const;
    // The name of label n; "" outside 0 to 7.
    QString labelValueAtIndex(qint64 index) const;
    void setLabelKeys(const QStringList& keys);
    void setLabelValues(const QStringList& values);
    void setLabelColors(const QHash<QString, KPColor>& colors);

    void updateLabelKeys();
    void updateLabelValues();
    void updateLabelColors();
    // Re-reads the names; posts KXLabelsDidChangeNotification when one changed.
    void userDefaultsDidChange();
    // Removes the user's names so that the defaults apply again.
    void restoreDefaults();

    QVariant valueForKey(const QString& key) const override;

private:
    KXLabelController();
    ~KXLabelController() override;

    mutable std::mutex mMutex; // guards the three members below (written on the main thread)
    QStringList mKeys;
    QStringList mValues;
    QHash<QString, KPColor> mColors;
    quint64 mDefaultsToken = 0;
};
