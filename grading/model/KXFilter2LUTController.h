#pragma once

#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>

class KPFilter;

// The user defaults of a bake, both registered NO: legal white at 960 instead of 940, and
// output profiles reduced to their display curves.
inline const QString KXLegalTweakDefaultsKey = QStringLiteral("LegalTweak");
inline const QString KXProfilesUseDisplayCurvesOnlyDefaultsKey = QStringLiteral("profilesUseDisplayCurvesOnly");

// Bakes a filter (one filter or a chain) into LUT data: an identity lattice (creation mode 0)
// or ramp (mode 1), optionally mapped from the 10-bit legal range, goes through the filter in
// one render of a W × W float image by the image context (no colour space, so nothing but the
// filter touches the values); the pixels read back are optionally converted into an ICC output
// profile (or reduced to its display curves), mapped into the legal or full output range and
// clamped. The result is size³ (3D) or size (1D) entries of four floats, R, G, B, A, in the
// order of KG3DLUT's lattice (red slowest, blue fastest).
//
// A bake runs synchronously on the calling thread and leaves the lattice image as the filter's
// "inputImage", so one filter is baked by one call at a time. Failures are logged and give null
// data; a 3D size of 0 or another creation mode gives empty data.
class KXFilter2LUTController : public KPObject
{
    KP_OBJECT(KXFilter2LUTController)
public:
    // The largest number of entries a bake makes: the 1024 × 1024 square.
    static constexpr quint64 kMaximumEntryCount = 1024 * 1024;

    // Held weakly: the caller keeps the filter alive; a bake whose filter has gone is a bake
    // without filter.
    std::shared_ptr<KPFilter> filter() const { return mFilter.lock(); }
    void setFilter(const std::shared_ptr<KPFilter>& filter) { mFilter = filter; }

    // Full range in and out, no profile, 3D.
    QByteArray lutDataForSize(quint64 size);
    QByteArray lutDataForSize(quint64 size, const QString& outputProfilePath);
    // rangeIn, rangeOut: 0 legal, anything else full. outputProfilePath: empty for none.
    // creationMode: 0 3D lattice, 1 1D ramp.
    QByteArray lutDataForSize(quint64 size, int rangeIn, int rangeOut, const QString& outputProfilePath, int creationMode);

    // The smallest power-of-two square (side at most 1024) that holds the pixels.
    static QSizeF squareSizePowerOfTwoForNumberOfPixels(quint64 pixels);
    static QSizeF sizeFor1DUTwithSize(quint64 size);
    static QSizeF sizeFor3DUTwithSize(quint64 size);

    // The filters usually baked, new from the filter factory; null when it has none.
    static std::shared_ptr<KPFilter> extendedCDLFilter();
    static std::shared_ptr<KPFilter> alexaLookFilter();
    static std::shared_ptr<KPFilter> falseColorFilter();

    // Registers "LegalTweak" and "profilesUseDisplayCurvesOnly" as NO (once; every bake does).
    static void registerDefaults();

private:
    std::weak_ptr<KPFilter> mFilter;
};
