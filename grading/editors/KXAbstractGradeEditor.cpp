/*
 * Holds what the grade editors share: the observable current proxy, empty default steps for
 * subclasses to override, the stored segment choices and the filling of a filter from a grade's
 * parameters. A new proxy is stored first and then announced through currentGradeProxyDidChange,
 * where a subclass passes it to its panels. The segment choices live in one dictionary in the user
 * defaults, which is read, merged and written back as a whole.
 */
#include "grading/editors/KXAbstractGradeEditor.h"

#include "grading/model/XBGradeProxy.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "ui/colour/KIRackViewController.h"

KXAbstractGradeEditor::~KXAbstractGradeEditor() = default;

void KXAbstractGradeEditor::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    // The assignment runs inside changeValueForKey so that observers of the key learn of it. The
    // hook follows afterwards, so an override that calls currentGradeProxy() gets the new proxy.
    changeValueForKey(QStringLiteral("currentGradeProxy"), [&] { mCurrentGradeProxy = proxy; });
    currentGradeProxyDidChange();
}

void KXAbstractGradeEditor::setupPanelsInRack(KIRackViewController&, const std::shared_ptr<XBGradeProxy>&) {}

void KXAbstractGradeEditor::teardownPanelsInRack(KIRackViewController& rack)
{
    rack.resetAllSlots();
}

void KXAbstractGradeEditor::addPanel(KIRackViewController& rack, const std::shared_ptr<KIRackPanelViewController>& panel,
                                     qint64 slot)
{
    rack.addPanelViewController(panel, slot, false);
    // A name the view already carries is kept; a null panel or a panel without a view is simply
    // not named.
    if (QWidget* view = panel ? panel->view() : nullptr; view && view->accessibleName().isEmpty())
        view->setAccessibleName(panel->title());
}

void KXAbstractGradeEditor::reorderPanelsInRack(KIRackViewController&, const std::shared_ptr<XBGradeProxy>&) {}

void KXAbstractGradeEditor::setupPagesForHardwarePanel(KXHardwarePanelController&) {}

void KXAbstractGradeEditor::updateFilterOrderWithPanelGroupController(const std::shared_ptr<KIGroupController>&) {}

QVariant KXAbstractGradeEditor::valueForKey(const QString& key) const
{
    if (key == QLatin1String("currentGradeProxy"))
        return kpObjectValue(mCurrentGradeProxy);
    return KPObject::valueForKey(key);
}

void KXAbstractGradeEditor::raiseProgrammingError(const QString& reason)
{
    KPException::raise(KPInternalInconsistencyException, reason);
}

QVariantMap KXSelectedSegments::stored()
{
    return KPUserDefaults::standardUserDefaults().dictionaryForKey(kDefaultsKey);
}

void KXSelectedSegments::store(const QVariantMap& values)
{
    QVariantMap all = stored();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        all.insert(it.key(), it.value());
    KPUserDefaults::standardUserDefaults().setObject(all, kDefaultsKey);
}

// Just the lower bound can be checked here, as the number of segments is unknown. An index that is
// too large is dealt with in kxSelectSegment.
int KXSelectedSegments::indexForKey(const QVariantMap& stored, const QString& key)
{
    bool ok = false;
    const int index = stored.value(key).toInt(&ok);
    // A missing or damaged entry selects the first segment.
    return ok && index >= 0 ? index : 0;
}

// Moves a gain away from 1: 2.0 becomes 2.6, while 0.5 is divided by 1.3 and becomes about 0.385.
// Zero is returned early because the reciprocal below would divide by it.
float kxScaledGainValue(float value)
{
    constexpr double kScale = 1.3;
    if (value >= 1.0f)
        return float(double(value) * kScale);
    if (value == 0.0f)
        return 0.0f;
    // The steps in between are rounded to float, so folding them into one division could change
    // the last bits of the result.
    const float reciprocal = float(1.0 / double(value));
    const float scaled = float(double(reciprocal) * kScale);
    return float(1.0 / double(scaled));
}

void kxFillFilterForTransformationMode(KPFilter& filter, const QVariantMap& parameters, qint64 mode,
                                       const QStringList& scaledPrefixes, const QStringList& gradingKeys)
{
    // Resetting before the mode check gives the filter a known state even for an unknown mode, and
    // a parameter missing from the map keeps its default.
    filter.setDefaults();
    if (mode < 0 || mode > 2)
        return;
    static const QStringList kGainPrefixes{QStringLiteral("inputSaturation"), QStringLiteral("inputPower"),
                                           QStringLiteral("inputSlope")};
    const auto startsWithAny = [](const QString& key, const QStringList& prefixes) {
        for (const QString& prefix : prefixes)
            if (key.startsWith(prefix))
                return true;
        return false;
    };
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QString& key = it.key();
        QVariant value = it.value();
        // Mode 2 compares whole keys, whereas mode 1 compares beginnings, so there one prefix
        // covers the R, G and B keys together.
        if (mode == 2 && gradingKeys.contains(key))
            continue;
        if (mode == 1) {
            // The caller's prefixes are tested first: a key that matches both lists is multiplied
            // plainly, even below 1. A key that matches neither passes through unchanged.
            if (startsWithAny(key, scaledPrefixes))
                value = float(value.toDouble() * 1.3);
            else if (startsWithAny(key, kGainPrefixes))
                value = kxScaledGainValue(value.toFloat());
        }
        filter.setValueForKey(value, key);
    }
}
