/*
 * Looks up an encoder for a four-letter codec code through KPCodecRegistry and tests it, either by
 * the pixel formats it lists or by opening it. The high-precision checks and the thread probe
 * share one lookup, componentForCodecType, which settles on a single component per code. Probe
 * results are kept for the whole process in a cache that is read and written under one lock; the
 * probe thread itself never takes that lock.
 */
#include "quicktime/32/KQCodecHelper.h"

#include "platform/core/KPLog.h"
#include "platform/media/KPMediaTypes.h"
#include "quicktime/64/KQByteCodeHelper.h"
#include "quicktime/64/KQLog.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

KPError kqCodecError()
{
    return KPError(QStringLiteral("KUErrorDomain"), 0);
}

std::mutex& kqCodecClassLock()
{
    static std::mutex lock;
    return lock;
}

// Keyed by the codec string as the caller passed it. Touch it only with kqCodecClassLock held,
// since QHash does not synchronise its own access.
QHash<QString, bool>& kqCodecThreadSafetyCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

// What the probe thread reports to the call that started it.
struct KQCodecProbe
{
    // Written after answer, so a waiting caller that sees it true also sees the final answer. It
    // stays false when no component is found or the encoder does not open.
    std::atomic<bool> answered{false};
    std::atomic<bool> answer{false};
};

// The order is a preference: pixelFormatForCodec returns the first match, so an encoder listing
// both 'r4fl' and 'v210' gets 'v210'.
const quint32 kqCodecHighPrecisionFormats[] = {kpFourCC("b64a"), kpFourCC("v210"), kpFourCC("r4fl")};

} // namespace

std::optional<KPCodecComponent> KQCodecHelper::componentForCodecType(quint32 codecType, quint32 componentType,
                                                                     KPError* error)
{
    const QList<KPCodecComponent> found = KPCodecRegistry::components(componentType, codecType);
    if (found.isEmpty()) {
        kpSetError(error, kqCodecError());
        return std::nullopt;
    }
    return found.last();
}

std::optional<KPCodecComponent> KQCodecHelper::componentForCodecType(quint32 codecType, KPError* error)
{
    return componentForCodecType(codecType, KPCodecRegistry::KPImageCompressorType, error);
}

bool KQCodecHelper::doesCodecSupportPixelFormat(const KPCodecComponent& component, quint32 pixelFormat)
{
    for (quint32 format : component.pixelFormats)
        kpLogFormat(QStringLiteral("codec: %@"), KQByteCodeHelper::fourByteCode2NSString(format));
    return component.pixelFormats.contains(pixelFormat);
}

bool KQCodecHelper::codecSupportsHighPrecision(const QString& codec)
{
    // Decided before the lookup, so the answer holds even where the registry has no component for
    // this code.
    if (codec == QStringLiteral("tseq"))
        return true;
    const std::optional<KPCodecComponent> component =
        componentForCodecType(KQByteCodeHelper::nsstring2FourByteCode(codec), nullptr);
    if (!component)
        return false;
    for (quint32 format : kqCodecHighPrecisionFormats)
        if (doesCodecSupportPixelFormat(*component, format))
            return true;
    return false;
}

quint32 KQCodecHelper::pixelFormatForCodec(const QString& codec, bool highPrecision, KPError* error)
{
    // Returns before the lookup, so without high precision an unknown codec also gets 32 and no
    // error.
    if (!highPrecision)
        return 32;
    const std::optional<KPCodecComponent> component =
        componentForCodecType(KQByteCodeHelper::nsstring2FourByteCode(codec), error);
    if (component)
        for (quint32 format : kqCodecHighPrecisionFormats)
            if (doesCodecSupportPixelFormat(*component, format))
                return format;
    // Reached both without a component and with one that lists none of the three formats.
    kpSetError(error, kqCodecError());
    return 0;
}

bool KQCodecHelper::isCodecThreadSafe(const QString& codec)
{
    // Held until the answer is cached, so two callers never probe the same codec twice; calls for
    // other codecs wait meanwhile.
    std::lock_guard guard(kqCodecClassLock());
    const auto cached = kqCodecThreadSafetyCache().constFind(codec);
    if (cached != kqCodecThreadSafetyCache().cend())
        return *cached;
    auto probe = std::make_shared<KQCodecProbe>();
    // The code comes from the first four characters, while the cache key is the full string; two
    // strings with the same start are probed separately.
    const quint32 codecType = KQByteCodeHelper::nsstring2FourByteCode(codec.left(4));
    // The thread may outlive the wait; it keeps the shared answer alive itself.
    std::thread([probe, codecType] {
        const std::optional<KPCodecComponent> component = componentForCodecType(codecType, nullptr);
        if (!component)
            return;
        if (KPCodecRegistry::openEncoder(*component)) {
            probe->answer = true;
            probe->answered = true;
        }
    }).detach();
    // Polls ten times at 100 ms, about one second at most, and leaves early once the encoder has
    // opened.
    for (int step = 0; step < 10 && !probe->answered; ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool answer = probe->answered && probe->answer;
    // A timeout is stored as false too, so a codec that opens later keeps that answer.
    kqCodecThreadSafetyCache().insert(codec, answer);
    return answer;
}

std::optional<QString> KQCodecHelper::codecNameForFourLetterChar(const QString& code)
{
    bool readable = true;
    const std::optional<QString> name =
        KPCodecRegistry::codecName(KQByteCodeHelper::nsstring2FourByteCode(code), &readable);
    if (!readable) {
        // One log line per process, however many names are asked for; the name is still returned.
        static std::once_flag logged;
        std::call_once(logged, [] {
            KQ_LOG_ERROR_FOR(nullptr, kpFormat(QStringLiteral("Quicktime getting codec list error: %i"), -1));
        });
    }
    return name;
}

void KQCodecHelper::printAvailableCoreVideoPixelFormats()
{
    for (const QPair<QString, QString>& entry : KPCodecRegistry::pixelFormatDescription(kpFourCC("v216")))
        kpLogFormat(QStringLiteral("%@ - %@"), entry.first, entry.second);
}
