/*
 * Produces the effect-filter markup for a clip from a template that each constructor names.
 * filterStringForVideoVersion looks up the proxy of the version's grade and passes it to
 * filterStringForGradeProxy, where the base returns the template unchanged and the Tavrel,
 * Colorista II and LGG producers fill in grade values. These three return nothing when the proxy
 * is of the wrong kind or the template is null. Callers insert the result as finished markup, so
 * escaping has to happen here.
 */
#include "app/exchange/formats/KXFCPFilterStringProducers.h"

#include "app/exchange/formats/KXExchangeText.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "utilities/colour/KUTriple.h"

#include <QtEndian>
#include <cstring>

KP_REGISTER_CLASS(KXKorvaneAlexaLumbrelFilterStringProducer, KXFCPFilterStringProducer);
KP_REGISTER_CLASS(KXKorvaneAlexaTavrelFilterStringProducer, KXFCPFilterStringProducer);
KP_REGISTER_CLASS(KXColoristaIIFilterStringProducer, KXFCPFilterStringProducer);
KP_REGISTER_CLASS(KXKorvaneLGGFilterStringProducer, KXFCPFilterStringProducer);
KP_REGISTER_CLASS(KXKorvaneDSLRLumbrelFilterStringProducer, KXFCPFilterStringProducer);
KP_REGISTER_CLASS(KXKorvaneSLumbrelFilterStringProducer, KXFCPFilterStringProducer);

namespace {

// Six decimals in the C locale: 0.5 becomes "0.500000", with a point whatever the user's locale.
QString kxNumber(float value)
{
    return KXExchangeText::cNumber(double(value));
}

// The prefix "SLOPE" fills "%%_SLOPE_RED_%%", "%%_SLOPE_GREEN_%%" and "%%_SLOPE_BLUE_%%". A null
// triple writes "0.000000" for all three, so no token is left over in the text.
void kxPutTriple(QHash<QString, QString>& values, const char* prefix, const std::shared_ptr<KURGBTriple>& triple)
{
    const QString name = QStringLiteral("%%_") + QString::fromLatin1(prefix);
    values.insert(name + QStringLiteral("_RED_%%"), kxNumber(triple ? triple->red() : 0.0f));
    values.insert(name + QStringLiteral("_GREEN_%%"), kxNumber(triple ? triple->green() : 0.0f));
    values.insert(name + QStringLiteral("_BLUE_%%"), kxNumber(triple ? triple->blue() : 0.0f));
}

// Gives null for a null proxy as well as for one of another type, so callers need a single test.
const KIDExtendedCDLGradeProxy* kxCDL(const XBGradeProxy* proxy)
{
    return dynamic_cast<const KIDExtendedCDLGradeProxy*>(proxy);
}

} // namespace

KXFCPFilterStringProducer::KXFCPFilterStringProducer(const QString& templateName) : XBFCPFilterStringProducer(templateName)
{
}

std::shared_ptr<XBGradeProxy> KXFCPFilterStringProducer::gradeProxyOfVersion(const KXVideoVersion& version)
{
    const KXGradeRef grade = version.grade();
    return grade ? KIDGradeSynchronizer::sharedProxyForGrade(grade) : nullptr;
}

std::optional<QString> KXFCPFilterStringProducer::filterStringForVideoVersion(const KXVideoVersion& version) const
{
    // The shared pointer is held until the call returns, because only a raw pointer is passed on.
    // For a version without a grade that pointer is null.
    const std::shared_ptr<XBGradeProxy> proxy = gradeProxyOfVersion(version);
    return filterStringForGradeProxy(proxy.get());
}

// Ignores the proxy, so a producer that relies on this version gives its filter even for an
// ungraded clip. Only a null template yields nothing.
std::optional<QString> KXFCPFilterStringProducer::filterStringForGradeProxy(const XBGradeProxy* proxy) const
{
    (void)proxy;
    const QString text = filterTemplate();
    if (text.isNull())
        return std::nullopt;
    return text;
}

KXKorvaneAlexaLumbrelFilterStringProducer::KXKorvaneAlexaLumbrelFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatekorvanealexalog2lin"))
{
}

KXKorvaneAlexaTavrelFilterStringProducer::KXKorvaneAlexaTavrelFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatekorvanealexafennick"))
{
}

std::optional<QString> KXKorvaneAlexaTavrelFilterStringProducer::filterStringForGradeProxy(const XBGradeProxy* proxy) const
{
    const auto* look = dynamic_cast<const KIDAlexaLookGradeProxy*>(proxy);
    const QString text = filterTemplate();
    if (!look || text.isNull())
        return std::nullopt;
    QHash<QString, QString> values{{QStringLiteral("%%_SATURATION_%%"), kxNumber(look->saturation())}};
    kxPutTriple(values, "PRINTER_LIGHTS", look->printerLights());
    kxPutTriple(values, "SLOPE", look->slope());
    kxPutTriple(values, "POWER", look->power());
    kxPutTriple(values, "OFFSET", look->offset());
    const QByteArray toneMap = look->toneMapData();
    QString parameter;
    // Without tone map data the parameter stays empty but is still inserted below, so its token
    // disappears from the text.
    if (!toneMap.isEmpty()) {
        static const QString fragment =
            QStringLiteral("\t\t\t\t\t<parameter>\t\t<parameterid>input_23</parameterid>\t\t<name>Tone Map LUT</name>\t\t"
                           "<value>\t\t<![CDATA[%%_LUT_DATA_%%]]>\t\t</value>\t\t</parameter>");
        // uuencoded text may hold "]]>", which would end the character data early.
        QString encoded = fcpXMLEncodedUUStringFromData(toneMap);
        // Cuts the sequence over two CDATA sections: "a]]>b" is written as "a]]]]><![CDATA[>b",
        // which a parser reads as "a]]" followed by ">b", the original text. Entities wouldn't
        // help, as they aren't resolved inside CDATA.
        encoded.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
        // The fragment is filled on its own first. The final pass never scans inserted values, so
        // a "%%_LUT_DATA_%%" still inside the parameter would be written out literally.
        parameter = KXExchangeText::fillPlaceholders(fragment, {{QStringLiteral("%%_LUT_DATA_%%"), encoded}});
    }
    values.insert(QStringLiteral("%%_TONEMAP_LUT_PARAMETER_%%"), parameter);
    return KXExchangeText::fillPlaceholders(text, values);
}

KXColoristaIIFilterStringProducer::KXColoristaIIFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatecoloristaii"))
{
}

// Packs nine floats into 36 bytes: offset plus one, power, slope, each as red, green, blue. Slope
// red is value 6 and so starts at byte 24. A proxy that isn't a KIDExtendedCDLGradeProxy gives an
// empty array.
QByteArray KXColoristaIIFilterStringProducer::primaryThreeWayData(const XBGradeProxy& proxy)
{
    const auto* cdl = kxCDL(&proxy);
    if (!cdl)
        return QByteArray();
    const std::shared_ptr<KURGBTriple> offset = cdl->offset();
    const std::shared_ptr<KURGBTriple> power = cdl->power();
    const std::shared_ptr<KURGBTriple> slope = cdl->slope();
    // A missing triple becomes 1.0 in all three groups, for offset because 1 is added to 0.
    const float values[9] = {
        float(1.0 + double(offset ? offset->red() : 0.0f)),
        float(1.0 + double(offset ? offset->green() : 0.0f)),
        float(1.0 + double(offset ? offset->blue() : 0.0f)),
        power ? power->red() : 1.0f,
        power ? power->green() : 1.0f,
        power ? power->blue() : 1.0f,
        slope ? slope->red() : 1.0f,
        slope ? slope->green() : 1.0f,
        slope ? slope->blue() : 1.0f,
    };
    QByteArray data(36, '\0');
    for (int i = 0; i < 9; ++i) {
        quint32 bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        // Fixes the byte order whatever the machine: an offset of 0.25 is stored as 1.25, bits
        // 3FA00000, and written as the bytes 00 00 A0 3F.
        qToLittleEndian(bits, data.data() + 4 * i);
    }
    return data;
}

std::optional<QString> KXColoristaIIFilterStringProducer::filterStringForGradeProxy(const XBGradeProxy* proxy) const
{
    const auto* cdl = kxCDL(proxy);
    const QString text = filterTemplate();
    // After this test primaryThreeWayData can't return an empty array, since it makes the same
    // cast on the same object.
    if (!cdl || text.isNull())
        return std::nullopt;
    return KXExchangeText::fillPlaceholders(
        // uuencoded text may hold "&", "<" and quotes: escaped, the element stays well-formed.
        text, {{QStringLiteral("%%_PRIMARY_THREE_WAY_DATA_%%"),
                KXExchangeText::xmlEscaped(fcpXMLEncodedUUStringFromData(primaryThreeWayData(*cdl)))},
               {QStringLiteral("%%_SATURATION_%%"), kxNumber(cdl->saturation())}});
}

KXKorvaneLGGFilterStringProducer::KXKorvaneLGGFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatekorvanelgg"))
{
}

std::optional<QString> KXKorvaneLGGFilterStringProducer::filterStringForGradeProxy(const XBGradeProxy* proxy) const
{
    const auto* cdl = kxCDL(proxy);
    const QString text = filterTemplate();
    if (!cdl || text.isNull())
        return std::nullopt;
    // Offset, power and slope go in as lift, gamma and gain without conversion; the offset doesn't
    // get the 1 that primaryThreeWayData adds.
    QHash<QString, QString> values;
    kxPutTriple(values, "LIFT", cdl->offset());
    kxPutTriple(values, "GAMMA", cdl->power());
    kxPutTriple(values, "GAIN", cdl->slope());
    return KXExchangeText::fillPlaceholders(text, values);
}

// This producer and the next supply only a template name; the exporter calls them through
// filterStringForVideoVersion.
KXKorvaneDSLRLumbrelFilterStringProducer::KXKorvaneDSLRLumbrelFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatekorvanedslrlumbrel"))
{
}

KXKorvaneSLumbrelFilterStringProducer::KXKorvaneSLumbrelFilterStringProducer()
    : KXFCPFilterStringProducer(QStringLiteral("fcpxmlfiltertemplatekorvaneslumbrel"))
{
}
