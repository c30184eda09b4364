/*
 * Renders a grade filter and its parameters as XML text by plain concatenation. A filter writes
 * its start tag, timing and flags and then asks each parameter for its text through the virtual
 * stringValue(); a compound parameter does the same with its children, so groups can nest.
 * Constructors check their arguments at once, which lets the rendering run without checks of names
 * or identifiers. The parameter pointers in the lists must not be null.
 */
#include "app/exchange/formats/KXMotionXMLElements.h"

#include "app/exchange/formats/KXExchangeText.h"
#include "platform/core/KPException.h"
#include "utilities/colour/KUColorSpaceController.h"

namespace {

void kxRequire(bool condition, const char* reason)
{
    if (!condition)
        KPException::raise(KPInvalidArgumentException, QString::fromLatin1(reason));
}

// Begins with a blank, so that attributes can be chained straight after a tag name. Both arguments
// go into one arg() call because chained calls would take a "%1" inside a value for a place
// marker.
QString kxAttribute(const char* name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), KXExchangeText::xmlEscaped(value));
}

const QString kxThreeTabs = QStringLiteral("\t\t\t");
const QString kxFourTabs = QStringLiteral("\t\t\t\t");

} // namespace

KXMotionXMLParameter::KXMotionXMLParameter(const QString& name, std::uint32_t identifier)
    : mName(name), mIdentifier(identifier)
{
    // Only null is refused; an empty but non-null name passes.
    kxRequire(!name.isNull(), "Motion XML parameter name must not be nil");
    kxRequire(identifier != 0, "Motion XML parameter identifier must not be 0");
}

// The base class checks first, so a bad name or identifier is reported before a null value.
KXMotionXMLSimpleParameter::KXMotionXMLSimpleParameter(const QString& name, std::uint32_t identifier, const QString& value)
    : KXMotionXMLParameter(name, identifier), mValue(value)
{
    kxRequire(!value.isNull(), "Motion XML parameter value must not be nil");
}

QString KXMotionXMLSimpleParameter::stringValue() const
{
    return kxFourTabs + QStringLiteral("<parameter") + kxAttribute("name", name()) +
           kxAttribute("id", QString::number(identifier())) + kxAttribute("value", mValue) + QStringLiteral("/>\n");
}

// Children render themselves with their own four tabs, so they stand at the same depth as the
// group's tags. An empty group still gets a start and an end tag.
QString KXMotionXMLCompoundParameter::stringValue() const
{
    QString text = kxFourTabs + QStringLiteral("<parameter") + kxAttribute("name", name()) +
                   kxAttribute("id", QString::number(identifier())) + QStringLiteral(" flags=\"4176\">\n");
    for (const KXMotionXMLParameterRef& parameter : mSubParameters)
        text += parameter->stringValue();
    return text + kxFourTabs + QStringLiteral("</parameter>\n");
}

KXMotionXMLColorParameter::KXMotionXMLColorParameter(const QString& name, std::uint32_t identifier, const KUColor* color)
    : KXMotionXMLCompoundParameter(name, identifier)
{
    // This has to precede the reads below, which dereference the pointer. The components are
    // turned into text here and the pointer is not kept, so the colour need not outlive the
    // constructor.
    kxRequire(color != nullptr, "Motion XML color parameter color value must not be nil");
    setSubParameters({
        std::make_shared<KXMotionXMLSimpleParameter>(QStringLiteral("Red"), 1, KXExchangeText::cNumber(color->red())),
        std::make_shared<KXMotionXMLSimpleParameter>(QStringLiteral("Green"), 2, KXExchangeText::cNumber(color->green())),
        std::make_shared<KXMotionXMLSimpleParameter>(QStringLiteral("Blue"), 3, KXExchangeText::cNumber(color->blue())),
        std::make_shared<KXMotionXMLSimpleParameter>(QStringLiteral("Opacity"), 4, KXExchangeText::cNumber(color->alpha())),
    });
}

// The first failing check decides which message is raised. In and out points are not asked for
// here and stay 0 until they are set.
KXMotionXMLFilter::KXMotionXMLFilter(const QString& name, const QString& identifier, const QString& pluginName,
                                     std::uint32_t factoryIdentifier)
    : mName(name), mIdentifier(identifier), mPluginName(pluginName), mFactoryIdentifier(factoryIdentifier)
{
    kxRequire(!name.isNull(), "Motion XML filter name must not be nil");
    kxRequire(!identifier.isNull(), "Motion XML filter identifier must not be nil");
    kxRequire(!pluginName.isNull(), "Motion XML filter pluginName must not be nil");
    kxRequire(factoryIdentifier != 0, "Motion XML filter factoryIdentifier must not be 0");
}

QString KXMotionXMLFilter::stringValue() const
{
    QString text = kxThreeTabs + QStringLiteral("<filter") + kxAttribute("name", mName) + kxAttribute("id", mIdentifier) +
                   kxAttribute("factoryID", QString::number(mFactoryIdentifier)) + kxAttribute("pluginName", mPluginName) +
                   QStringLiteral(" version=\"4\">\n");
    text += kxFourTabs + QStringLiteral("<timing") + kxAttribute("in", QString::number(mInPoint)) +
            kxAttribute("out", QString::number(mOutPoint)) + QStringLiteral(" offset=\"0\"/>\n");
    text += QStringLiteral("<baseFlags>16</baseFlags>\n");
    // Parameters appear in list order, and an empty list leaves a filter with only its timing and
    // flags.
    for (const KXMotionXMLParameterRef& parameter : mParameters)
        text += parameter->stringValue();
    return text + kxThreeTabs + QStringLiteral("</filter>\n");
}
