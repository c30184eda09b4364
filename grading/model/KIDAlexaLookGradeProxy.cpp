/*
 * Holds the state of an ALEXA look and turns it into the inputs of one image filter. Offset, power
 * and slope live in the channels of the base class, while printer lights and the tone map live
 * here under mAlexaMutex. The setters here announce their change through changeValueForKey, and
 * writing by key ends in those setters or in the base class. filterParameters reads the values
 * back through the getters, and renderFilterParameters starts from its result and swaps the tone
 * map image for a bitmap. The tone map reaches the filter only while the channel count is 1, so
 * count and data belong together.
 */
#include "grading/model/KIDAlexaLookGradeProxy.h"

#include "grading/model/KGCurve.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPBitmapImageRep.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPTIFFWriter.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

KP_REGISTER_CLASS(KIDAlexaLookGradeProxy, XBThreeWayGradeProxy);

namespace {

// Registers the function, not the table: the table is a local static, built on first call, so this
// does not depend on the order in which files are initialised.
const XBClassValueRegistration alexaTable("KIDAlexaLookGradeProxy", &KIDAlexaLookGradeProxy::classValueTable);

const QString kAlexaPrinterLights = QStringLiteral("printerLights");
const QString kAlexaChannelCount = QStringLiteral("toneMapChannelCount");
const QString kAlexaToneMapData = QStringLiteral("toneMapData");
const QString kAlexaEditElements = QStringLiteral("toneMapEditElements");

std::shared_ptr<KURGBTriple> alexaDefault(const char* name)
{
    return kpObjectFromValue<KURGBTriple>(KIDAlexaLookGradeProxy::classValueTable().valueForName(QString::fromLatin1(name)));
}

} // namespace

// Only the triples and the saturation are set. The tone map members keep their initialisers, count
// 0 and a null array, which is the state isEdited takes as no tone map.
KIDAlexaLookGradeProxy::KIDAlexaLookGradeProxy()
{
    setPrinterLights(alexaDefault("defaultPrinterLights"));
    setOffset(alexaDefault("defaultFirstChannelRGB"));
    setSlope(alexaDefault("defaultThirdChannelRGB"));
    setPower(alexaDefault("defaultSecondChannelRGB"));
    setSaturation(classValueTable().valueForName(QStringLiteral("defaultSaturation")).toFloat());
}

KIDAlexaLookGradeProxy::~KIDAlexaLookGradeProxy() = default;

// The count must be 1 for toneMapLutImage to give an image. The proxy counts as edited although
// its map is the identity, because isEdited asks only whether the data is null.
std::shared_ptr<KIDAlexaLookGradeProxy> KIDAlexaLookGradeProxy::linearProxy()
{
    auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    proxy->setToneMapChannelCount(1);
    proxy->setToneMapData(linearToneMapData());
    return proxy;
}

QByteArray KIDAlexaLookGradeProxy::linearToneMapData()
{
    // Two bytes a sample, 8192 in all, in the machine's own byte order. The buffer starts
    // uninitialised, so the loop must write every sample; the last one is 4095, not 65535.
    QByteArray data(4096 * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<quint16*>(data.data());
    for (int i = 0; i < 4096; ++i)
        samples[i] = quint16(i);
    return data;
}

const XBClassValueTable& KIDAlexaLookGradeProxy::classValueTable()
{
    // Only the names that differ from the base class are listed. Others that the constructor asks
    // for, such as defaultFirstChannelRGB, have to come from the base table given first.
    static const XBClassValueTable table{
        &XBThreeWayGradeProxy::classValueTable(),
        {
            {QStringLiteral("minPrinterLights"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(-1, -1, -1)); }},
            {QStringLiteral("defaultPrinterLights"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(0, 0, 0)); }},
            {QStringLiteral("maxPrinterLights"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(1, 1, 1)); }},
            {QStringLiteral("entityName"), [] { return QVariant(QStringLiteral("AlexaLookGrade")); }},
            {QStringLiteral("gradeClassName"), [] { return QVariant(QStringLiteral("KXAlexaLookGrade")); }},
        }};
    return table;
}

std::shared_ptr<KURGBTriple> KIDAlexaLookGradeProxy::printerLights() const
{
    std::lock_guard lock(mAlexaMutex);
    return mPrinterLights;
}

void KIDAlexaLookGradeProxy::setPrinterLights(const std::shared_ptr<KURGBTriple>& triple)
{
    // The lock is taken inside the callback and released when it returns, not held around
    // changeValueForKey. std::mutex is not recursive, so an observer calling printerLights()
    // during the announcement would deadlock if it were held. The other setters follow the same
    // pattern.
    changeValueForKey(kAlexaPrinterLights, [&] {
        std::lock_guard lock(mAlexaMutex);
        mPrinterLights = triple;
    });
}

qint32 KIDAlexaLookGradeProxy::toneMapChannelCount() const
{
    std::lock_guard lock(mAlexaMutex);
    return mToneMapChannelCount;
}

void KIDAlexaLookGradeProxy::setToneMapChannelCount(qint32 count)
{
    changeValueForKey(kAlexaChannelCount, [&] {
        std::lock_guard lock(mAlexaMutex);
        mToneMapChannelCount = count;
    });
}

QByteArray KIDAlexaLookGradeProxy::toneMapData() const
{
    std::lock_guard lock(mAlexaMutex);
    return mToneMapData;
}

void KIDAlexaLookGradeProxy::setToneMapData(const QByteArray& data)
{
    changeValueForKey(kAlexaToneMapData, [&] {
        std::lock_guard lock(mAlexaMutex);
        mToneMapData = data;
    });
}

QVariantList KIDAlexaLookGradeProxy::toneMapEditElements() const
{
    std::lock_guard lock(mAlexaMutex);
    return mToneMapEditElements;
}

void KIDAlexaLookGradeProxy::setToneMapEditElements(const QVariantList& elements)
{
    changeValueForKey(kAlexaEditElements, [&] {
        std::lock_guard lock(mAlexaMutex);
        mToneMapEditElements = elements;
    });
}

bool KIDAlexaLookGradeProxy::isEqual(const KIDAlexaLookGradeProxy* other) const
{
    if (!other)
        return false;
    // QByteArray's == treats a null and an empty array as equal, so isNull is compared separately:
    // no tone map and an empty one are different looks, as they are for isEdited. The edit
    // elements are not compared.
    return triplesEqual(other->slope(), slope()) && triplesEqual(other->offset(), offset()) &&
           triplesEqual(other->power(), power()) && triplesEqual(other->printerLights(), printerLights()) &&
           toneMapChannelCount() == other->toneMapChannelCount() && toneMapData() == other->toneMapData() &&
           toneMapData().isNull() == other->toneMapData().isNull();
}

bool KIDAlexaLookGradeProxy::isEdited() const
{
    // A missing triple counts as an edit, and the test for it must come first because value.get()
    // would then pass null to isEqual.
    const auto differs = [](const std::shared_ptr<KURGBTriple>& value, const std::shared_ptr<KURGBTriple>& neutral) {
        return !value || !neutral->isEqual(value.get());
    };
    return differs(printerLights(), alexaDefault("defaultPrinterLights")) ||
           differs(offset(), alexaDefault("defaultFirstChannelRGB")) ||
           differs(slope(), alexaDefault("defaultSecondChannelRGB")) ||
           differs(power(), alexaDefault("defaultThirdChannelRGB")) ||
           !(saturation() == classValueTable().valueForName(QStringLiteral("defaultSaturation")).toFloat()) ||
           !toneMapData().isNull();
}

// Adds one number per printer light channel to the CDL entries, for example inputPrinterLightsR
// for k = 0. Without a triple the three are still present, as 0, the neutral value. The image key
// is left out altogether when there is no usable tone map.
QVariantMap KIDAlexaLookGradeProxy::filterParameters() const
{
    QVariantMap parameters = cdlFilterParametersOfChannels();
    const auto lights = printerLights();
    const char* channels[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k)
        parameters.insert(QStringLiteral("inputPrinterLights") + QLatin1String(channels[k]),
                          lights ? (k == 0   ? lights->red()
                                    : k == 1 ? lights->green()
                                             : lights->blue())
                                 : 0.0f);
    if (const auto image = toneMapLutImage())
        parameters.insert(QStringLiteral("inputToneMapLUTImage"), kpObjectValue(image));
    return parameters;
}

QVariantMap KIDAlexaLookGradeProxy::renderFilterParameters() const
{
    QVariantMap parameters = filterParameters();
    // insert replaces the value already stored under this key, so the image from filterParameters
    // gives way to the bitmap. Both methods must therefore use the same key.
    if (const auto bitmap = toneMapLutBitmapRep())
        parameters.insert(QStringLiteral("inputToneMapLUTImage"), kpObjectValue(bitmap));
    return parameters;
}

std::shared_ptr<KPFilter> KIDAlexaLookGradeProxy::filter() const
{
    if (auto cached = cachedFilter())
        return cached;
    // The getter is const but fills the cache, hence the const_cast. A null result is not cached,
    // so the next call asks the factory again.
    auto made = KUFilterFactory::filterWithName(QStringLiteral("KorvaneAlexaFennick"));
    if (made)
        const_cast<KIDAlexaLookGradeProxy*>(this)->setCachedFilter(made);
    return made;
}

std::shared_ptr<KPImage> KIDAlexaLookGradeProxy::toneMapLutImage() const
{
    // 4096 samples of two bytes need 8192 bytes. An array of 8190 bytes, one sample short, gives
    // no image; a longer one is accepted.
    if (toneMapChannelCount() != 1 || toneMapData().size() < 4096 * 2)
        return nullptr;
    return KGCurve(toneMapData(), 1).toneMapLutImage();
}

std::shared_ptr<KPBitmapImageRep> KIDAlexaLookGradeProxy::toneMapLutBitmapRep() const
{
    if (toneMapChannelCount() != 1)
        return nullptr;
    const QByteArray pixels = KGCurve(toneMapData(), 1).toneMapDataForImage();
    if (pixels.isEmpty())
        return nullptr;
    // One pixel per sample: 64 × 64 = 4096. A pixel is four 32-bit floats, 16 bytes, so a row
    // takes 64 × 16 = 1024 bytes. writeTestImageLutImage relies on this layout when it reads the
    // pixels as floats.
    return KPBitmapImageRep::bitmapWithPixels(pixels, 64, 64, 1024, 4, true, QStringLiteral("NSCalibratedRGBColorSpace"));
}

QString KIDAlexaLookGradeProxy::writeTestImageLutImage() const
{
    const auto bitmap = toneMapLutBitmapRep();
    if (!bitmap)
        return QString();
    // Nothing here removes the folder again, so the file stays available to the caller after the
    // return.
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("lut"));
    if (folder.isEmpty())
        return QString();
    const QString path = folder + QStringLiteral("/lut.tiff");
    const QByteArray pixels = bitmap->pixels();
    KPError error;
    if (!kpWriteFloatRGBATIFF(path, reinterpret_cast<const float*>(pixels.constData()), 64, 64, &error)) {
        KU_LOG_ERROR(KGGradingModuleName, QStringLiteral("couldn't write %1: %2").arg(path, error.localizedDescription()));
        return QString();
    }
    return path;
}

// The tone map is written in full as hex bytes in memory order, not as sample values: 8192 bytes
// become 24575 characters, separators included. Avoid calling this in frequent log messages.
QString KIDAlexaLookGradeProxy::description() const
{
    return KPObject::description() + QStringLiteral("\n\tsaturation: %1\n").arg(double(saturation()), 0, 'f', 2) +
           QStringLiteral("\tprinter lights: %1\n").arg(tripleDescription(printerLights())) +
           QStringLiteral("\tslope: %1\n\toffset: %2\n\tpower: %3\n")
               .arg(tripleDescription(slope()), tripleDescription(offset()), tripleDescription(power())) +
           QStringLiteral("\ttoneMapData: %1\n\ttoneMapChannelCount: %2\n")
               .arg(QString::fromLatin1(toneMapData().toHex(' ')))
               .arg(toneMapChannelCount());
}

QSet<QString> KIDAlexaLookGradeProxy::transactionObservableKeyPaths() const
{
    return XBThreeWayGradeProxy::transactionObservableKeyPaths().unite(
        {QStringLiteral("slope"), QStringLiteral("offset"), QStringLiteral("power"), kAlexaPrinterLights,
         QStringLiteral("saturation"), kAlexaChannelCount, kAlexaToneMapData, kAlexaEditElements});
}

QVariant KIDAlexaLookGradeProxy::valueForKey(const QString& key) const
{
    const QString channel = channelKeyForCDLView(key);
    if (!channel.isEmpty())
        return XBThreeWayGradeProxy::valueForKey(channel);
    if (key == kAlexaPrinterLights)
        return kpObjectValue(printerLights());
    if (key == kAlexaChannelCount)
        return toneMapChannelCount();
    if (key == kAlexaToneMapData || key == QLatin1String("toneMap"))
        return toneMapData();
    if (key == kAlexaEditElements)
        return toneMapEditElements();
    return XBThreeWayGradeProxy::valueForKey(key);
}

// CDL names are translated to their channel key first, so the value is stored once, in the base
// class. An invalid variant gives a null array for toneMapData, which removes the tone map, and 0
// for the channel count.
void KIDAlexaLookGradeProxy::setValueForKey(const QVariant& value, const QString& key)
{
    const QString channel = channelKeyForCDLView(key);
    if (!channel.isEmpty())
        XBThreeWayGradeProxy::setValueForKey(value, channel);
    else if (key == kAlexaPrinterLights)
        setPrinterLights(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kAlexaChannelCount)
        setToneMapChannelCount(value.toInt());
    else if (key == kAlexaToneMapData)
        setToneMapData(value.toByteArray());
    else if (key == kAlexaEditElements)
        setToneMapEditElements(value.toList());
    else
        XBThreeWayGradeProxy::setValueForKey(value, key);
}

// Writing a CDL name ends in a write to its channel, and the dependency declared below passes that
// change on to observers of the CDL name. Automatic notification for the name itself would
// announce the same change again.
bool KIDAlexaLookGradeProxy::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return channelKeyForCDLView(key).isEmpty() && XBThreeWayGradeProxy::automaticallyNotifiesObserversForKey(key);
}

QStringList KIDAlexaLookGradeProxy::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    const QString channel = channelKeyForCDLView(key);
    return channel.isEmpty() ? XBThreeWayGradeProxy::keyPathsForValuesAffectingValueForKey(key) : QStringList{channel};
}
