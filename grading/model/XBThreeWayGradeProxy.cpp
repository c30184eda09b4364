/*
 * Represents a grade as three RGB triples and a saturation, and offers each triple in a second,
 * ARL form. Only the RGB triples are stored: an ARL read converts the held triple, and an ARL
 * write converts back and goes through the RGB setter. All channel writes end in setChannel, which
 * drops equal values and announces the rest by hand under the RGB key. Dependent key paths then
 * connect each ARL key to its RGB key, and cdlFilterParametersOfChannels turns the stored values
 * into filter inputs.
 */
#include "grading/model/XBThreeWayGradeProxy.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

KP_REGISTER_CLASS(XBThreeWayGradeProxy, XBGradeProxy);

namespace {

const XBClassValueRegistration threeWayTable("XBThreeWayGradeProxy", &XBThreeWayGradeProxy::classValueTable);

const QString kFirstRGB = QStringLiteral("firstChannelRGB");
const QString kSecondRGB = QStringLiteral("secondChannelRGB");
const QString kThirdRGB = QStringLiteral("thirdChannelRGB");
const QString kFirstARL = QStringLiteral("firstChannelARL");
const QString kSecondARL = QStringLiteral("secondChannelARL");
const QString kThirdARL = QStringLiteral("thirdChannelARL");
const QString kSaturation = QStringLiteral("saturation");

// Gives all three components the same value, so the limits and defaults built from it are neutral
// in hue.
QVariant threeWayRGB(float v)
{
    return kpObjectValue(KURGBTriple::tripleWithRed(v, v, v));
}

// One zero triple serves as the ARL default of all three channels, although their RGB defaults
// differ: 0 for the first, 1 for the second and third.
QVariant threeWayARLZero()
{
    return kpObjectValue(KUARLTriple::tripleWithAngle(0.0f, 0.0f, 0.0f));
}

// The transformer works on variants, so the triple is wrapped for the call and the result
// unwrapped as the ARL type.
std::shared_ptr<KUARLTriple> threeWayARL(const KUColourValueTransformer& transformer, const std::shared_ptr<KURGBTriple>& rgb)
{
    return kpObjectFromValue<KUARLTriple>(transformer.transformedValue(kpObjectValue(rgb)));
}

// The inverse of threeWayARL. Both directions of a channel must be given the same transformer, or
// a value written as ARL would read back as a different one.
std::shared_ptr<KURGBTriple> threeWayRGBFromARL(const KUColourValueTransformer& transformer,
                                                const std::shared_ptr<KUARLTriple>& arl)
{
    return kpObjectFromValue<KURGBTriple>(transformer.reverseTransformedValue(kpObjectValue(arl)));
}

} // namespace

XBThreeWayGradeProxy::XBThreeWayGradeProxy() = default;
XBThreeWayGradeProxy::~XBThreeWayGradeProxy() = default;

// The first channel's range, -0.5 to 0.5, is symmetric around its default 0. The other two run
// from 0.5 to 2 around 1, which is symmetric by ratio: half and double. ARL names have a default
// but no minimum or maximum, so asking for "minFirstChannelARL" gives an invalid value. The
// lambdas capture nothing, which is what lets them be stored as plain function pointers.
const XBClassValueTable& XBThreeWayGradeProxy::classValueTable()
{
    static const XBClassValueTable table{&XBGradeProxy::classValueTable(),
                                         {
                                             {QStringLiteral("minFirstChannelRGB"), [] { return threeWayRGB(-0.5f); }},
                                             {QStringLiteral("defaultFirstChannelRGB"), [] { return threeWayRGB(0.0f); }},
                                             {QStringLiteral("maxFirstChannelRGB"), [] { return threeWayRGB(0.5f); }},
                                             {QStringLiteral("minSecondChannelRGB"), [] { return threeWayRGB(0.5f); }},
                                             {QStringLiteral("defaultSecondChannelRGB"), [] { return threeWayRGB(1.0f); }},
                                             {QStringLiteral("maxSecondChannelRGB"), [] { return threeWayRGB(2.0f); }},
                                             {QStringLiteral("minThirdChannelRGB"), [] { return threeWayRGB(0.5f); }},
                                             {QStringLiteral("defaultThirdChannelRGB"), [] { return threeWayRGB(1.0f); }},
                                             {QStringLiteral("maxThirdChannelRGB"), [] { return threeWayRGB(2.0f); }},
                                             {QStringLiteral("defaultFirstChannelARL"), threeWayARLZero},
                                             {QStringLiteral("defaultSecondChannelARL"), threeWayARLZero},
                                             {QStringLiteral("defaultThirdChannelARL"), threeWayARLZero},
                                             {QStringLiteral("minSaturation"), [] { return QVariant(0.0f); }},
                                             {QStringLiteral("defaultSaturation"), [] { return QVariant(1.0f); }},
                                             {QStringLiteral("maxSaturation"), [] { return QVariant(2.0f); }},
                                         }};
    return table;
}

// Offset, power and slope are the first, second and third channel. cdlFilterParametersOfChannels
// relies on the same assignment, so the two must change together. Any other key gives a null
// string.
QString XBThreeWayGradeProxy::channelKeyForCDLView(const QString& key)
{
    if (key == QLatin1String("offset"))
        return kFirstRGB;
    if (key == QLatin1String("power"))
        return kSecondRGB;
    if (key == QLatin1String("slope"))
        return kThirdRGB;
    return QString();
}

// Builds ten entries, three for each channel and the saturation. A third channel of (1.2, 1.0,
// 0.9) becomes inputSlopeR 1.2, inputSlopeG 1.0 and inputSlopeB 0.9.
QVariantMap XBThreeWayGradeProxy::cdlFilterParametersOfChannels() const
{
    // A channel that holds no triple gives 0 for each component instead of being dereferenced.
    const auto component = [](const std::shared_ptr<KURGBTriple>& t, int k) {
        return t ? (k == 0 ? t->red() : k == 1 ? t->green() : t->blue()) : 0.0f;
    };
    QVariantMap parameters;
    const char* channels[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        parameters.insert(QStringLiteral("inputSlope") + QLatin1String(channels[k]), component(mThird, k));
        parameters.insert(QStringLiteral("inputOffset") + QLatin1String(channels[k]), component(mFirst, k));
        parameters.insert(QStringLiteral("inputPower") + QLatin1String(channels[k]), component(mSecond, k));
    }
    parameters.insert(QStringLiteral("inputSaturation"), mSaturation);
    return parameters;
}

// Two triples are compared by content; if either is null, they are equal only when both are.
bool XBThreeWayGradeProxy::triplesEqual(const std::shared_ptr<KURGBTriple>& a, const std::shared_ptr<KURGBTriple>& b)
{
    return a && b ? a->isEqual(b.get()) : a == b;
}

QString XBThreeWayGradeProxy::tripleDescription(const std::shared_ptr<KURGBTriple>& triple)
{
    return triple ? triple->description() : QStringLiteral("(null)");
}

// held is a reference to the channel's member, so the assignment lands between the two
// announcements. The new triple is shared with the caller, not copied.
void XBThreeWayGradeProxy::setChannel(std::shared_ptr<KURGBTriple>& held, const std::shared_ptr<KURGBTriple>& triple,
                                      const QString& key)
{
    // Also covers null set over null, which the content comparison below does not reach.
    if (triple == held)
        return;
    // An equal triple in another object is not adopted: the old object stays and no observer is
    // told, so repeated sets of one value cause no further changes.
    if (triple && held && triple->isEqual(held.get()))
        return;
    // Must come before the assignment, so that an observer asking for the prior value still finds
    // the old triple.
    willChangeValueForKey(key);
    held = triple;
    didChangeValueForKey(key);
}

void XBThreeWayGradeProxy::setFirstChannelRGB(const std::shared_ptr<KURGBTriple>& triple)
{
    setChannel(mFirst, triple, kFirstRGB);
}

void XBThreeWayGradeProxy::setSecondChannelRGB(const std::shared_ptr<KURGBTriple>& triple)
{
    setChannel(mSecond, triple, kSecondRGB);
}

void XBThreeWayGradeProxy::setThirdChannelRGB(const std::shared_ptr<KURGBTriple>& triple)
{
    setChannel(mThird, triple, kThirdRGB);
}

// Converted anew on each call, so it cannot fall out of step with the RGB triple.
std::shared_ptr<KUARLTriple> XBThreeWayGradeProxy::firstChannelARL() const
{
    return threeWayARL(KURGBToARLTripleValueTransformer(), mFirst);
}

// The triple passed in is not kept. A later firstChannelARL() is computed from the stored RGB, and
// if the conversion gives the RGB already held, setChannel announces nothing.
void XBThreeWayGradeProxy::setFirstChannelARL(const std::shared_ptr<KUARLTriple>& triple)
{
    setFirstChannelRGB(threeWayRGBFromARL(KURGBToARLTripleValueTransformer(), triple));
}

// The second and third channels use the logarithmic transformer, unlike the first; their setters
// use it in reverse.
std::shared_ptr<KUARLTriple> XBThreeWayGradeProxy::secondChannelARL() const
{
    return threeWayARL(KURGBToLogarithmicARLTripleValueTransformer(), mSecond);
}

void XBThreeWayGradeProxy::setSecondChannelARL(const std::shared_ptr<KUARLTriple>& triple)
{
    setSecondChannelRGB(threeWayRGBFromARL(KURGBToLogarithmicARLTripleValueTransformer(), triple));
}

std::shared_ptr<KUARLTriple> XBThreeWayGradeProxy::thirdChannelARL() const
{
    return threeWayARL(KURGBToLogarithmicARLTripleValueTransformer(), mThird);
}

void XBThreeWayGradeProxy::setThirdChannelARL(const std::shared_ptr<KUARLTriple>& triple)
{
    setThirdChannelRGB(threeWayRGBFromARL(KURGBToLogarithmicARLTripleValueTransformer(), triple));
}

// Has no equality check, unlike setChannel, and does not apply the 0 to 2 limits of the class
// table: the value is stored as passed.
void XBThreeWayGradeProxy::setSaturation(float saturation)
{
    changeValueForKey(kSaturation, [&] { mSaturation = saturation; });
}

// Lists the ARL keys beside the RGB keys they are derived from, so one channel change concerns two
// of these paths.
QSet<QString> XBThreeWayGradeProxy::transactionObservableKeyPaths() const
{
    return XBGradeProxy::transactionObservableKeyPaths().unite(
        {kFirstRGB, kSecondRGB, kThirdRGB, kFirstARL, kSecondARL, kThirdARL, kSaturation});
}

// The ARL keys are answered by conversion, the RGB keys with the held triple itself.
QVariant XBThreeWayGradeProxy::valueForKey(const QString& key) const
{
    if (key == kFirstRGB)
        return kpObjectValue(mFirst);
    if (key == kSecondRGB)
        return kpObjectValue(mSecond);
    if (key == kThirdRGB)
        return kpObjectValue(mThird);
    if (key == kFirstARL)
        return kpObjectValue(firstChannelARL());
    if (key == kSecondARL)
        return kpObjectValue(secondChannelARL());
    if (key == kThirdARL)
        return kpObjectValue(thirdChannelARL());
    if (key == kSaturation)
        return mSaturation;
    return XBGradeProxy::valueForKey(key);
}

// Each branch uses the public setter, so writing an ARL key changes the RGB triple and an equal
// channel value is dropped here too. A saturation that cannot be converted to float becomes 0.
void XBThreeWayGradeProxy::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kFirstRGB)
        setFirstChannelRGB(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kSecondRGB)
        setSecondChannelRGB(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kThirdRGB)
        setThirdChannelRGB(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kFirstARL)
        setFirstChannelARL(kpObjectFromValue<KUARLTriple>(value));
    else if (key == kSecondARL)
        setSecondChannelARL(kpObjectFromValue<KUARLTriple>(value));
    else if (key == kThirdARL)
        setThirdChannelARL(kpObjectFromValue<KUARLTriple>(value));
    else if (key == kSaturation)
        setSaturation(value.toFloat());
    else
        XBGradeProxy::setValueForKey(value, key);
}

// setChannel announces channel changes itself. Automatic notification on top would report a change
// twice, and would report sets that setChannel drops as equal. Saturation is not listed, so the
// base class decides for it.
bool XBThreeWayGradeProxy::automaticallyNotifiesObserversForKey(const QString& key) const
{
    if (key == kFirstRGB || key == kSecondRGB || key == kThirdRGB || key == kFirstARL || key == kSecondARL || key == kThirdARL)
        return false;
    return XBGradeProxy::automaticallyNotifiesObserversForKey(key);
}

// This is how observers of an ARL key learn of a change, since setChannel names only the RGB key.
// A new derived key needs its source listed here.
QStringList XBThreeWayGradeProxy::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == kFirstARL)
        return {kFirstRGB};
    if (key == kSecondARL)
        return {kSecondRGB};
    if (key == kThirdARL)
        return {kThirdRGB};
    return XBGradeProxy::keyPathsForValuesAffectingValueForKey(key);
}
