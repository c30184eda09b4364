#pragma once

#include "grading/model/KIDAbstractCDLGradeProxy.h"

class KGCurve;

// An ASC CDL grade for S-Log footage with an editable tone curve before or after it; its
// filter is the factory's "KorvaneSLogCDL". The curve is the first KGCurve at position 10,
// else at -10.
class KIDSLogCDLGradeProxy : public KIDAbstractCDLGradeProxy
{
    KP_OBJECT(KIDSLogCDLGradeProxy)
public:
    KIDSLogCDLGradeProxy();
    ~KIDSLogCDLGradeProxy() override;

    bool isEqual(const KIDAbstractCDLGradeProxy* other) const override;
    std::shared_ptr<KGCurve> slogCurve() const;
    // The curve's 16-bit samples; empty without a curve.
    QByteArray toneMap() const;
    // Stores a new one-channel curve without samples at -10 for "lut-cdl", else at 10, without
    // announcing it (the caller fills the curve and announces).
    void resetCustomSlogCurve();
    // The CDL entries and, when the curve yields filter data, "input1DLUTData".
    QVariantMap filterParameters() const override;
    QString description() const override;

    QSet<QString> transactionObservableKeyPaths() const override;
    static const XBClassValueTable& classValueTable();
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
