/*
 * Extends the CDL parameters of the base class with a 3D LUT resampled to a fixed cube, and
 * narrows equality to proxies of its own kind.
 */
#include "grading/model/KIDExtendedCDLGradeProxy.h"

#include "grading/model/KG3DLUT.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDExtendedCDLGradeProxy, KIDAbstractCDLGradeProxy);

namespace {

const XBClassValueRegistration extendedCDLTable("KIDExtendedCDLGradeProxy", &KIDExtendedCDLGradeProxy::classValueTable);

} // namespace

KIDExtendedCDLGradeProxy::KIDExtendedCDLGradeProxy() = default;
KIDExtendedCDLGradeProxy::~KIDExtendedCDLGradeProxy() = default;

const XBClassValueTable& KIDExtendedCDLGradeProxy::classValueTable()
{
    static const XBClassValueTable table{&KIDAbstractCDLGradeProxy::classValueTable(), {}};
    return table;
}

bool KIDExtendedCDLGradeProxy::isEqual(const KIDAbstractCDLGradeProxy* other) const
{
    // The cast also fails for null, so the base comparison is reached only with an extended CDL
    // proxy.
    return dynamic_cast<const KIDExtendedCDLGradeProxy*>(other) && KIDAbstractCDLGradeProxy::isEqual(other);
}

QVariantMap KIDExtendedCDLGradeProxy::filterParameters() const
{
    QVariantMap parameters = cdlFilterParameters();
    if (const auto lut = firstTableOfKind<KG3DLUT>()) {
        // The cube is requested at 32 points per axis, 32 × 32 × 32 = 32768 entries, whatever the
        // LUT's own size. inputCubeDimension must state the same number, so change both together;
        // an empty cube leaves both out.
        const QByteArray cube = lut->lutDataOfSize(32);
        if (!cube.isEmpty()) {
            parameters.insert(QStringLiteral("inputCubeData"), cube);
            parameters.insert(QStringLiteral("inputCubeDimension"), 32u);
        }
    }
    return parameters;
}

QString KIDExtendedCDLGradeProxy::description() const
{
    QString text = cdlDescription();
    for (qint64 position : sortedLookupTableKeys()) {
        const auto table = lookupTableAtPosition(position);
        text += QStringLiteral("\tlookupTable pos %1: %2\n").arg(position).arg(table ? table->description() : QString());
    }
    return text;
}
