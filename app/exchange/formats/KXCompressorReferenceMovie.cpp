/*
 * Turns one video version into a ProRes 4444 movie in three steps that the caller chains.
 * moviePathForClip chooses a path, timelineForVersion puts that path and the clip's rate and size
 * into export settings and builds a timeline from them, and render runs the timeline and blocks
 * until it ends. render takes no path, so the target has to be in the settings beforehand. A null
 * timeline may be passed on to render, which answers it with an error.
 */
#include "app/exchange/formats/KXCompressorReferenceMovie.h"

#include "app/exchange/formats/KXCompressorCommandLine.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/rendering/KREnum.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderingController.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXTimelineFactory.h"

#include <QDir>
#include <QUuid>

namespace KXCompressorReferenceMovie {

QString moviePathForClip(const QString& destination, const QString& clipName)
{
    // A new UUID on every call keeps clips of the same name apart, so two calls for one clip give
    // two different paths; keep the first result.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The clip's name made safe as the output names are.
    const QString name = KXCompressorCommandLine::outputFileName(clipName, uuid, QStringLiteral("mov"));
    return QDir(QDir(destination).filePath(QStringLiteral("transcode"))).filePath(name);
}

std::shared_ptr<KRTimeline> timelineForVersion(const std::shared_ptr<KXVideoVersion>& version, const QString& moviePath,
                                               const QString& soundFilePath)
{
    if (!version)
        return nullptr;
    const KXVideoClipRef clip = version->videoClip();
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes4444()));
    settings->setExportFilePath(moviePath);
    // A version without a clip, or a clip whose rate is missing, zero or negative, is rendered at
    // 24.
    settings->setFrameRate(KRFrameRate{clip && clip->fps().value_or(0) > 0 ? *clip->fps() : 24.0, false});
    settings->setOutputSizeEnum(nullptr);
    if (clip && clip->pixelWidth().value_or(0) > 0 && clip->pixelHeight().value_or(0) > 0)
        settings->setOutputSize(QSizeF(double(*clip->pixelWidth()), double(*clip->pixelHeight())));
    if (!soundFilePath.isEmpty()) {
        settings->setTryToEmbedAudio(true);
        settings->setSoundFilePath(soundFilePath);
    }
    return KXTimelineFactory::renderTimelineWithVersions({version}, settings, nullptr);
}

KPError render(const std::shared_ptr<KRTimeline>& timeline)
{
    if (!timeline)
        return KPError(QStringLiteral("KXErrorDomain"), 1,
                       {{KPLocalizedDescriptionKey, QStringLiteral("The sequence gives no movie.")}});
    KRRenderingController controller;
    controller.setFilterProvider(KXFilterFactory::sharedFactory());
    controller.setTimeline(timeline);
    controller.startRendering();
    controller.waitUntilFinished();
    return controller.error();
}

} // namespace KXCompressorReferenceMovie
