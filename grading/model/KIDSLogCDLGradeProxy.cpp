/*
 * Adds a tone curve to the CDL grade and exposes it for editing and observing. The curve has no
 * member of its own: slogCurve looks it up in the base class's lookup tables on each call, and
 * toneMap, filterParameters and description work from that result. A change to the tables
 * therefore changes the curve as well, which the key dependencies at the end declare.
 */
#include "grading/model/KIDSLogCDLGradeProxy.h"

#include "grading/model/KGCurve.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"

KP_REGISTER_CLASS(KIDSLogCDLGradeProxy, KIDAbstractCDLGradeProxy);

namespace {

const XBClassValueRegistration slogCDLTable("KIDSLogCDLGradeProxy", &KIDSLogCDLGradeProxy::classValueTable);

} // namespace

KIDSLogCDLGradeProxy::KIDSLogCDLGradeProxy() = default;
KIDSLogCDLGradeProxy::~KIDSLogCDLGradeProxy() = default;

const XBClassValueTable& KIDSLogCDLGradeProxy::classValueTable()
{
    static const XBClassValueTable table{&KIDAbstractCDLGradeProxy::classValueTable(), {}};
    return table;
}

bool KIDSLogCDLGradeProxy::isEqual(const KIDAbstractCDLGradeProxy* other) const
{
    // An extended CDL proxy with the same values fails the cast and is not equal, and neither is
    // null.
    return dynamic_cast<const KIDSLogCDLGradeProxy*>(other) && KIDAbstractCDLGradeProxy::isEqual(other);
}

std::shared_ptr<KGCurve> KIDSLogCDLGradeProxy::slogCurve() const
{
    return firstTableOfKind<KGCurve>();
}

QByteArray KIDSLogCDLGradeProxy::toneMap() const
{
    const auto curve = slogCurve();
    return curve ? curve->toneMapData() : QByteArray();
}

void KIDSLogCDLGradeProxy::resetCustomSlogCurve()
{
    auto curve = std::make_shared<KGCurve>();
    curve->setToneMapChannelCount(1);
    // Keys are the position's decimal text, so the number is written as a string. Any order other
    // than "lut-cdl", an empty one included, selects 10. Without a dictionary the new curve is
    // simply dropped.
    const QString position = orderString() == QLatin1String("lut-cdl") ? QStringLiteral("-10") : QStringLiteral("10");
    // Stored into the dictionary that editors hold; it announces only its "description".
    if (const auto tables = lookupTables())
        tables->setObservableObjectForKey(kpObjectValue(curve), position);
}

QVariantMap KIDSLogCDLGradeProxy::filterParameters() const
{
    QVariantMap parameters = cdlFilterParameters();
    if (const auto curve = slogCurve()) {
        const QByteArray data = curve->toneMapDataForFilter();
        // A curve without samples, such as one just stored by resetCustomSlogCurve, may yield no
        // data; the key is then left out instead of carrying an empty table.
        if (!data.isEmpty())
            parameters.insert(QStringLiteral("input1DLUTData"), data);
    }
    return parameters;
}

QString KIDSLogCDLGradeProxy::description() const
{
    const auto curve = slogCurve();
    const QVariantList elements = curve ? curve->toneMapEditElements() : QVariantList();
    QStringList texts;
    for (const QVariant& element : elements)
        texts << element.toString();
    return cdlDescription() + QStringLiteral("\ttoneMapEditElements: (%1)\n").arg(texts.join(QStringLiteral(", ")));
}

QSet<QString> KIDSLogCDLGradeProxy::transactionObservableKeyPaths() const
{
    // The second path reaches through the curve, so edits to its samples are observed as well as
    // its replacement.
    return KIDAbstractCDLGradeProxy::transactionObservableKeyPaths().unite(
        {QStringLiteral("slogCurve"), QStringLiteral("slogCurve.toneMapData")});
}

QVariant KIDSLogCDLGradeProxy::valueForKey(const QString& key) const
{
    // Key paths that begin with slogCurve are resolved through this branch, among them the
    // slogCurve.toneMapData path listed above.
    if (key == QLatin1String("slogCurve"))
        return kpObjectValue(slogCurve());
    if (key == QLatin1String("toneMap"))
        return toneMap();
    return KIDAbstractCDLGradeProxy::valueForKey(key);
}

// The first path covers replacing the whole dictionary, the second a table stored into the
// existing one.
QStringList KIDSLogCDLGradeProxy::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // A curve stored into the tables or taken out changes it too, so that observers of
    // "slogCurve.toneMapData" follow the curve that is there now.
    if (key == QLatin1String("slogCurve"))
        return {QStringLiteral("lookupTables"), QStringLiteral("lookupTables.description")};
    return KIDAbstractCDLGradeProxy::keyPathsForValuesAffectingValueForKey(key);
}
