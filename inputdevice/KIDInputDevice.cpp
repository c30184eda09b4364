/*
 * Turns a device's settings kind and filter kind into the decode settings, colour filter and
 * filter parameters of one clip version. The settings object is built fresh on each call, then
 * adjusted by output mode and by the version's clip. The colour side hangs on
 * colorFilterNameForVideoVersion: both the filter and its parameters start from that name, so the
 * two agree on which look a version gets. Scanner items and option controllers are made from the
 * virtual identifier(), so a subclass gets its own without overriding those methods.
 */
#include "inputdevice/KIDInputDevice.h"

#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "grading/model/KGCompoundFilterChain.h"
#include "inputdevice/formats/cards/KIDCardFormatRegistry.h"
#include "logging/KULogger.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "utilities/colour/KUFilterFactory.h"

#include <atomic>

KP_REGISTER_CLASS(KIDInputDevice, KPObject);

namespace {

const QString kKIDAlexaFilterName = QStringLiteral("KorvaneAlexaFennick");
const QString kKIDDevelopmentFilterName = QStringLiteral("KorvaneTarnwickDevelopment");
// The smallest decode of a thumbnail: its long side stays at this or above.
constexpr double kKIDSmallestLongSide = 512;

KXVideoClipRef kidClipOfVersion(const KXVideoVersionRef& version)
{
    return version ? version->videoClip() : nullptr;
}

std::uint32_t kidKnownR3DMode(qint64 value)
{
    // A stored number that matches none of the four modes falls back to full premium, so an
    // outdated or mistyped user default never reaches the settings.
    for (std::uint32_t mode : {KRR3DImportSettings::kDecodeModeFullPremium, KRR3DImportSettings::kDecodeModeHalfGood,
                               KRR3DImportSettings::kDecodeModeQuarterGood, KRR3DImportSettings::kDecodeModeEighthGood})
        if (qint64(mode) == value)
            return mode;
    return KRR3DImportSettings::kDecodeModeFullPremium;
}

double kidLongSide(const KXVideoClipRef& clip)
{
    // Without a clip the long side is 0, and a missing width or height counts as 0. Every reduced
    // size then fails the 512 pixel test, so a clip of unknown size is decoded at full size.
    if (!clip)
        return 0;
    return double(std::max(clip->pixelWidth().value_or(0), clip->pixelHeight().value_or(0)));
}

} // namespace

KIDInputDevice::KIDInputDevice() = default;
KIDInputDevice::~KIDInputDevice() = default;

QString KIDInputDevice::name() const
{
    return mName;
}

void KIDInputDevice::setName(const QString& name)
{
    mName = name;
}

QString KIDInputDevice::icon() const
{
    return mIcon;
}

void KIDInputDevice::setIcon(const QString& icon)
{
    mIcon = icon;
}

QString KIDInputDevice::subtitle() const
{
    return mSubtitle;
}

void KIDInputDevice::setSubtitle(const QString& subtitle)
{
    mSubtitle = subtitle;
}

KIDImportFileScannerItemRef KIDInputDevice::scannerItem() const
{
    return KIDCardFormatRegistry::scannerItemForIdentifier(identifier());
}

std::shared_ptr<KIDClipImportItem> KIDInputDevice::itemForClip(const std::shared_ptr<XBClip>& clip) const
{
    // Only the clip is set; sidecar files and the import and copy commands stay empty until a
    // caller fills them in.
    auto item = std::make_shared<KIDClipImportItem>();
    item->setClip(clip);
    return item;
}

std::shared_ptr<KIDImportOptionsViewController> KIDInputDevice::newImportOptionsController() const
{
    return std::make_shared<KIDImportOptionsViewController>(identifier());
}

std::shared_ptr<KIDCopyOptionsViewController> KIDInputDevice::newCopyOptionsController() const
{
    return std::make_shared<KIDCopyOptionsViewController>(identifier());
}

QString KIDInputDevice::importSettingsClass() const
{
    // This switch must pair each kind with the same class as the one in importSettingsForVersion;
    // a new kind needs a case in both.
    switch (mSettingsKind) {
    case SettingsKind::Alexa:
        return KRAlexaImportSettings::staticClassName();
    case SettingsKind::ArriRaw:
        return KRArriRawImportSettings::staticClassName();
    case SettingsKind::R3D:
        return KRR3DImportSettings::staticClassName();
    case SettingsKind::Lumbrel:
        return KRLumbrelImportSettings::staticClassName();
    case SettingsKind::Plain:
        break;
    }
    return KRImportSettings::staticClassName();
}

std::shared_ptr<KRImportSettings> KIDInputDevice::importSettingsForVersion(const KXVideoVersionRef& version, int outputMode,
                                                                           const std::shared_ptr<KRImportSettings>& base) const
{
    std::shared_ptr<KRImportSettings> settings;
    switch (mSettingsKind) {
    case SettingsKind::Alexa:
        settings = std::make_shared<KRAlexaImportSettings>();
        break;
    case SettingsKind::ArriRaw:
        settings = std::make_shared<KRArriRawImportSettings>();
        break;
    case SettingsKind::R3D:
        settings = std::make_shared<KRR3DImportSettings>();
        break;
    case SettingsKind::Lumbrel:
        settings = std::make_shared<KRLumbrelImportSettings>();
        break;
    case SettingsKind::Plain:
        settings = std::make_shared<KRImportSettings>();
        break;
    }
    // The base is copied only when its class name is exactly the device's; a null base or one of
    // another class leaves the fresh defaults. The copy comes before the steps below, so that the
    // clip's own values override those of the base.
    if (outputMode == 1 && base && base->className() == settings->className())
        settings->initWithSerializationDictionary(base->serializationDictionary());

    const KXVideoClipRef clip = kidClipOfVersion(version);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (outputMode == 0)
        settings->setBypassFiltering(defaults.boolForKey(QStringLiteral("playbackBypassFiltering")));
    // Only the Alexa and Lumbrel settings take a colour space. A clip without one leaves whatever
    // the defaults or the copied base hold.
    if (clip && clip->colorSpace()) {
        if (auto alexa = std::dynamic_pointer_cast<KRAlexaImportSettings>(settings))
            alexa->setColorSpace(*clip->colorSpace());
        else if (auto lumbrel = std::dynamic_pointer_cast<KRLumbrelImportSettings>(settings))
            lumbrel->setColorSpace(*clip->colorSpace());
    }
    if (auto alexa = std::dynamic_pointer_cast<KRAlexaImportSettings>(settings); alexa && outputMode == 0)
        alexa->setBypassLinearization(defaults.boolForKey(QStringLiteral("playbackBypassLinearization")));
    if (auto arri = std::dynamic_pointer_cast<KRArriRawImportSettings>(settings)) {
        // Mode 1 has no branch here, so a render preset keeps the decode mode copied from its
        // base, or the default one.
        if (outputMode == 0) {
            arri->setVideoDecodeMode(defaults.integerForKey(QStringLiteral("arriRawVideoDecodeMode")));
        } else if (outputMode == 2) {
            // Modes 2 and 4 are the half-size decodes.
            const double side = kidLongSide(clip);
            // A long side of 2880 halves to 1440 and takes the half-size mode 2; one of 1000 would
            // halve to 500, below 512, and stays at mode 0.
            arri->setVideoDecodeMode(side / 2 >= kKIDSmallestLongSide ? 2 : 0);
        } else if (outputMode == 3) {
            arri->setVideoDecodeMode(0);
        }
    }
    if (auto r3d = std::dynamic_pointer_cast<KRR3DImportSettings>(settings)) {
        if (outputMode == 0) {
            // The value is read as an object so that a default that was never stored can be told
            // from a stored number; when absent, full premium is used.
            const QVariant stored = defaults.objectForKey(QStringLiteral("r3dVideoDecodeMode"));
            r3d->setVideoDecodeMode(stored.isValid() ? kidKnownR3DMode(stored.toLongLong())
                                                     : KRR3DImportSettings::kDecodeModeFullPremium);
        } else if (outputMode == 2) {
            const double side = kidLongSide(clip);
            std::uint32_t chosen = KRR3DImportSettings::kDecodeModeFullPremium;
            // The modes run from the largest decode to the smallest and the last one that passes
            // wins, so their order matters. With divisors of 2, 4 and 8, a long side of 3000 gives
            // 1500, 750 and 375, and the quarter decode is chosen. If none passes, full premium
            // remains.
            for (std::uint32_t mode : {KRR3DImportSettings::kDecodeModeHalfGood, KRR3DImportSettings::kDecodeModeQuarterGood,
                                       KRR3DImportSettings::kDecodeModeEighthGood})
                if (side / KRR3DImportSettings::resolutionDivisorOfDecodeMode(mode) >= kKIDSmallestLongSide)
                    chosen = mode;
            r3d->setVideoDecodeMode(chosen);
        } else if (outputMode == 3) {
            r3d->setVideoDecodeMode(KRR3DImportSettings::kDecodeModeFullPremium);
        }
    }
    return settings;
}

QString KIDInputDevice::colorFilterNameForVideoVersion(const KXVideoVersionRef& version) const
{
    // These first two kinds do not look at the clip, so they give a name even for a null version.
    if (mFilterKind == FilterKind::Development)
        return kKIDDevelopmentFilterName;
    if (mFilterKind == FilterKind::AlexaEveryClip)
        return kKIDAlexaFilterName;
    if (mFilterKind == FilterKind::Alexa) {
        const KXVideoClipRef clip = kidClipOfVersion(version);
        // A missing clip or an unset colour space counts as 0, which gets no filter; only the
        // values 1 and 2 get the look.
        const qint64 space = clip ? clip->colorSpace().value_or(0) : 0;
        if (space == 1 || space == 2)
            return kKIDAlexaFilterName;
    }
    return {};
}

std::shared_ptr<KPFilter> KIDInputDevice::colorFilterForVideoVersion(const KXVideoVersionRef& version, bool) const
{
    const QString name = colorFilterNameForVideoVersion(version);
    if (name.isEmpty())
        return nullptr;
    // The factory may have no filter of this name, so the result is tested before use, and callers
    // must be ready for null.
    std::shared_ptr<KPFilter> filter = KUFilterFactory::filterWithName(name);
    // Scene-linear raw frames are developed, then shown at video levels.
    if (filter && name == kKIDDevelopmentFilterName)
        return kgCompoundFilterChain({filter, KUFilterFactory::filterWithName(QStringLiteral("KorvaneVideoCurve"))});
    if (!filter && name == kKIDAlexaFilterName) {
        // The flag is shared by all devices, and the atomic exchange lets only the first caller
        // see false, so the message is logged once per process even when several threads ask for
        // filters.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            KU_LOG_INFO(QStringLiteral("KorvaneInputDevice"),
                        QStringLiteral("No filter \"%1\": ALEXA clips play without their look").arg(name));
    }
    return filter;
}

QVariantMap KIDInputDevice::colorFilterParametersForVideoVersion(const KXVideoVersionRef& version) const
{
    const QString name = colorFilterNameForVideoVersion(version);
    const KXVideoClipRef clip = kidClipOfVersion(version);
    // Without a filter there is nothing to set, and without a clip there is nothing to read the
    // values from.
    if (name.isEmpty() || !clip)
        return {};
    // The Alexa filter gets its ASA in every case, as 0 when the clip has none. The development
    // parameters below are instead left out when unknown.
    if (name == kKIDAlexaFilterName)
        return {{QStringLiteral("inputASA"), clip->asa().value_or(0)}};
    QVariantMap parameters;
    if (clip->asa())
        parameters.insert(QStringLiteral("inputCameraASA"), *clip->asa());
    // CinemaDNG frames leave their source white balanced and adapted to D65: no second white.
    if (identifier().startsWith(kKIDImportPluginPrefix + QStringLiteral("dng.")))
        return parameters;
    // Kelvin and tint are tested separately, so a clip that has just one of them passes on that
    // one alone.
    if (clip->whitepointKelvin())
        parameters.insert(QStringLiteral("inputCameraWhiteBalance"), *clip->whitepointKelvin());
    if (clip->whitepointCCShift())
        parameters.insert(QStringLiteral("inputCameraTint"), *clip->whitepointCCShift());
    return parameters;
}
