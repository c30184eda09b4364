#include "grading/model/KGSLogCDLFilterProvider.h"

#include "grading/model/KGCompoundFilterChain.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUFilterChainWrapper.h"

KP_REGISTER_CLASS(KGSLogCDLFilterProvider, KUAbstractCompoundFilterProvider);

namespace {

// The factory sets a compound filter to its defaults before handing it out, which sets every
// member to its defaults: the conversion is put back into its 1D LUT mode afterwards, or it
// would ignore the curve.
class KGSLogCDLChain final : public KUFilterChainWrapper
{
public:
    explicit KGSLogCDLChain(std::shared_ptr<KPFilter> conversion) : mConversion(std::move(conversion)) {}
    void setDefaults() override
    {
        KUFilterChainWrapper::setDefaults();
        mConversion->setValueForKey(1, QStringLiteral("inputMode"));
    }

private:
    std::shared_ptr<KPFilter> mConversion;
};

} // namespace

std::shared_ptr<KPFilter> KGSLogCDLFilterProvider::filterWithName(const QString&, const QVariantMap* options) const
{
    const auto cdl = KUFilterFactory::filterWithName(QStringLiteral("KorvaneCDL"));
    const auto controls = KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"));
    const auto conversion = KUFilterFactory::filterWithName(QStringLiteral("KorvaneSLumbrel"));
    if (!conversion)
        return nullptr;
    conversion->setValueForKey(1, QStringLiteral("inputMode"));
    const auto chain = std::make_shared<KGSLogCDLChain>(conversion);
    return options ? kgCompoundFilterChain({conversion, cdl, controls}, chain)
                   : kgCompoundFilterChain({cdl, controls, conversion}, chain);
}
