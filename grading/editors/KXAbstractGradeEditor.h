#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <QVariantMap>
#include <memory>

class KIGroupController;
class KIRackPanelViewController;
class KIRackViewController;
class KPFilter;
class KXHardwarePanelController;
class XBGradeProxy;

// The editor of one kind of grade: fills the rack with its panels, binds the control surfaces
// through its rooms and hands the grade proxy to both. The base does nothing but keep the
// proxy (observable under "currentGradeProxy") and empty the rack on tear-down.
class KXAbstractGradeEditor : public KPObject
{
    KP_OBJECT(KXAbstractGradeEditor)

public:
    KXAbstractGradeEditor() = default;
    ~KXAbstractGradeEditor() override;

    std::shared_ptr<XBGradeProxy> currentGradeProxy() const { return mCurrentGradeProxy; }
    // Stores the proxy (also the one held) and passes it on through currentGradeProxyDidChange.
    void setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy);

    virtual void setupPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy);
    void setupPanelsInRack(KIRackViewController& rack) { setupPanelsInRack(rack, nullptr); }
    virtual void teardownPanelsInRack(KIRackViewController& rack);
    virtual void reorderPanelsInRack(KIRackViewController& rack, const std::shared_ptr<XBGradeProxy>& proxy);
    virtual void setupPagesForHardwarePanel(KXHardwarePanelController& panel);
    virtual void currentGradeProxyDidChange() {}
    virtual void updateFilterOrderWithPanelGroupController(const std::shared_ptr<KIGroupController>& controller);

    // The segment choices of the panels' colour controls in "selectedSegmentsOfColorControl".
    // Whether the editor has rooms: the surfaces edit no grade while one without rooms is shown.
    virtual bool hasRooms() const { return false; }

    virtual void saveSelectedSegments() {}
    virtual void restoreSelectedSegments() {}

    QVariant valueForKey(const QString& key) const override;

    // Raises the programming-error exception with the reason given.
    [[noreturn]] static void raiseProgrammingError(const QString& reason);

protected:
    // Appends the panel to the slot, its view named by its title for assistive technologies.
    static void addPanel(KIRackViewController& rack, const std::shared_ptr<KIRackPanelViewController>& panel, qint64 slot);

private:
    std::shared_ptr<XBGradeProxy> mCurrentGradeProxy;
};

// The segment choices stored under "selectedSegmentsOfColorControl" (key → index), shared by
// the editors so that each one's keys stay beside the others'.
namespace KXSelectedSegments {
inline const QString kDefaultsKey = QStringLiteral("selectedSegmentsOfColorControl");
QVariantMap stored();
// Reads the stored dictionary, sets the keys given and stores it back.
void store(const QVariantMap& values);
// The stored index of the key; 0 when none is stored.
int indexForKey(const QVariantMap& stored, const QString& key);
} // namespace KXSelectedSegments

// Fills a new filter from the grade's filter parameters by mode: 0 as they are, 1 the grading
// keys scaled by 1.3 (see the cpp), 2 every parameter but the grading keys given, any other
// none. The filter is reset to its defaults first.
void kxFillFilterForTransformationMode(KPFilter& filter, const QVariantMap& parameters, qint64 mode,
                                       const QStringList& scaledPrefixes, const QStringList& gradingKeys);
// The ×1.3 rule of mode 1 for a value under a key beginning with "inputSaturation", "inputPower"
// or "inputSlope".
float kxScaledGainValue(float value);
