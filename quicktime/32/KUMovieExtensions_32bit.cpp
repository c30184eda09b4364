/*
 * Edits a movie in memory: it adds sound tracks that refer to audio files, adds a timecode track,
 * and changes the time scale and the editable and idling flags. For the timecode track, small
 * helpers write big-endian numbers and atoms, the record is converted to a frame number, and
 * everything is gathered in a KPNewTrack before the movie is touched. Audio files are loaded one
 * at a time under a process-wide lock, and their sound tracks are then cut to the movie's length.
 * Functions that take a movie accept a null one and report it through their result or do nothing.
 */
#include "quicktime/32/KUMovieExtensions_32bit.h"

#include "platform/core/KPError.h"
#include "platform/core/KPException.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTextEncoding.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPMovieEditing.h"
#include "platform/media/KPTimeCode.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KUQuicktimeTimecode.h"
#include "quicktime/64/KQError.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "quicktime/64/KUAudioFiles.h"
#include "quicktime/64/KUMovieExtensions_64bit.h"
#include "quicktime/64/KUTrackAccess_64bit.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <mutex>

namespace {

// The bytes are shifted out by hand, so the result does not depend on the machine's byte order:
// 0x0102 gives 01 02.
QByteArray kqTimecodeBE16(quint16 v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}

QByteArray kqTimecodeBE32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray kqTimecodeAtom(const char* type, const QByteArray& payload)
{
    // The size counts its own four bytes and the four of the type, so an empty payload gives 8.
    // The type must point to at least four characters.
    return kqTimecodeBE32(quint32(payload.size() + 8)) + QByteArray(type, 4) + payload;
}

// Step 1: the natural width in 16.16 fixed point, truncated; 0 for a negative or NaN product.
qint32 kqTimecodeTrackWidth(double naturalWidth)
{
    // A width of 1920 gives 125829120, which is 0x07800000.
    const float product = float(naturalWidth) * 65536.0f;
    // Written as a negated comparison because NaN fails every comparison and so ends up here too.
    if (!(product > 0))
        return 0;
    // From 32768 pixels on the product no longer fits in qint32, and converting it would be
    // undefined behaviour.
    if (product >= 2147483648.0f)
        return 0x7FFFFFFF;
    return qint32(product);
}

// The name in Mac OS Roman, "?" for each character without a form there, cut to 255 bytes.
QByteArray kqTimecodeMacRomanName(const QString& name)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A surrogate pair is encoded as one character, so it yields one "?" instead of two.
        const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const std::optional<QByteArray> encoded = kpEncodeString(name.mid(i, length), KPMacOSRomanStringEncoding);
        bytes.append(encoded && encoded->size() == 1 ? *encoded : QByteArray("?"));
        i += length - 1;
    }
    // Each character became exactly one byte, so the cut cannot split one.
    return bytes.left(255);
}

// The frame number of the record; a label that drop frame skips (minute x1 to x9, second 0,
// frames below the dropped count) counts as the frame before it.
std::optional<qint32> kqTimecodeFrameNumber(const KPTimeCodeDef& def, KPTimeCodeRecord record)
{
    bool skipped = false;
    // The counter flag is tested first because a counter record carries no hours, minutes, seconds
    // or frames to adjust.
    if (!(def.flags & KPTimeCodeCounter) && (def.flags & KPTimeCodeDropFrame)) {
        const int dropped = def.numFrames == 60 ? 4 : (def.numFrames == 24 || def.numFrames == 30) ? 2 : 0;
        // The top bit of the minutes is the sign, so it is masked off before the minute is tested.
        const int minute = record.t.minutes & 0x7F;
        if (record.t.seconds == 0 && minute % 10 != 0 && record.t.frames < dropped) {
            // Moves to the first label that exists. With 30 frames, 00:01:00:00 becomes
            // 00:01:00:02, which is frame 1800 in drop-frame counting; the correction below makes
            // it 1799.
            record.t.frames = quint8(dropped);
            skipped = true;
        }
    }
    qint32 frame = 0;
    if (KPTimeCodeMediaHandler::timeCodeToFrameNumber(def, record, &frame) != KPTimeCodeNoErr)
        return std::nullopt;
    // For a negative timecode one step back in magnitude is +1: -1800 becomes -1799.
    if (skipped)
        frame += (record.t.minutes & 0x80) ? 1 : -1;
    return frame;
}

// Returns null so that a caller can log the failed step and leave in one statement.
std::shared_ptr<KPTrack> kqTimecodeFailed(const char* step)
{
    kpLogFormat(QStringLiteral("Error: Could not add timecode track: %@"), QString::fromLatin1(step));
    return nullptr;
}

std::mutex& kqAudioFileLoadLock()
{
    static std::mutex lock;
    return lock;
}

// Runs the loader on the main thread when its event loop turns, else here: tools and tests run
// no loop, and nothing may wait for one that never runs.
QVariantMap kqLoadAudioFile(const QString& path)
{
    std::lock_guard guard(kqAudioFileLoadLock());
    // The loader works on this dictionary in place: the path goes in, and the caller then looks
    // for "error" or "movie" in it.
    QVariantMap dictionary{{QStringLiteral("filePath"), path}};
    QCoreApplication* application = QCoreApplication::instance();
    const bool loopRuns = application && application->thread()->loopLevel() > 0;
    // Capturing the local dictionary by reference works only because the call waits until the main
    // thread is done with it.
    if (!KPMainThread::isMainThread() && loopRuns)
        KPMainThread::performAndWait([&dictionary] { KUAudioFiles::loadAudioFile(dictionary); });
    else
        KUAudioFiles::loadAudioFile(dictionary);
    return dictionary;
}

} // namespace

KPError KUExtensions_32bit::addAudioTrackFromAudioFiles(const std::shared_ptr<KPMovie>& movie,
                                                        const QStringList& audioFiles, bool successive)
{
    // Checked before the movie, so an empty list raises even when the movie is null.
    if (audioFiles.isEmpty())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("No audioFiles specified"));
    if (!movie)
        return KPError(KVErrorDomainKorvaneQuickies, -50);
    // Taken once before any track is added, so every file is measured against the original length.
    const KPTime total = movie->durationTime();
    for (const QString& path : audioFiles) {
        // Declared inside the loop, so each file starts again at movie time 0.
        qint64 insert = 0;
        const QVariantMap loaded = kqLoadAudioFile(path);
        if (loaded.contains(QStringLiteral("error")))
            return loaded.value(QStringLiteral("error")).value<KPError>();
        const std::shared_ptr<KPMovie> audio = loaded.value(QStringLiteral("movie")).value<std::shared_ptr<KPMovie>>();
        if (!audio)
            continue;
        for (const std::shared_ptr<KPTrack>& sound : audio->tracksOfMediaType(KPMediaTypeSound)) {
            KPError referenceError;
            const std::optional<QList<KPDataReference>> references = sound->media()->dataReferences(&referenceError);
            if (!references)
                return referenceError;
            // A track without data references offers nothing to refer to and is passed over
            // without an error.
            if (references->isEmpty())
                continue;
            // L in the sound's movie time scale, R what is left of the movie, both in D's scale.
            const KPTimeRange range = sound->range();
            // Both lengths must be in the movie's scale before they are compared: 88200 at 44100
            // becomes 1200 at 600. A scale of 0 or less counts as length 0.
            const qint64 length = range.duration.timeScale > 0
                                      ? kpRescaleTimeValue(range.duration.timeValue, range.duration.timeScale, total.timeScale)
                                      : 0;
            // With a movie of 1000 units and two successive tracks of 600, the first takes 600 and
            // the second the remaining 400.
            const qint64 segment = qMin(length, total.timeValue - insert);
            if (segment <= 0) {
                kpLogFormat(QStringLiteral("Error: Sound track with duration 0 could not be added to movie"));
                continue;
            }
            KPError error;
            if (!movie->addTrackReferringTo(sound, insert, segment, &error))
                return error;
            // When not successive, the position stays at 0 and the tracks of a file lie over each
            // other.
            if (successive)
                insert += segment;
            // The movie is full, so this file's remaining tracks are left out; the next file still
            // gets its turn.
            if (insert >= total.timeValue)
                break;
        }
    }
    return KPError();
}

std::shared_ptr<KPTrack> KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(const std::shared_ptr<KPMovie>& movie,
                                                                                const KQTimecodeRecord& record,
                                                                                const QString& name,
                                                                                const QString& userData)
{
    if (!movie)
        return kqTimecodeFailed("no movie");
    const qint64 duration = movie->duration();
    // The single sample has to span the movie, so an empty movie cannot take the track.
    if (duration <= 0)
        return kqTimecodeFailed("the movie has no duration");
    // Keeps its default values when the record has no definition; the frame number is then worked
    // out from those.
    KPTimeCodeDef def;
    if (record.timeCodeDefinition())
        def = KUQuicktimeTimecode::quicktimeTimeCodeDef(*record.timeCodeDefinition());
    const std::optional<qint32> frame = kqTimecodeFrameNumber(def, KUQuicktimeTimecode::quicktimeTimeCodeRecord(record));
    if (!frame)
        return kqTimecodeFailed("the timecode has no frame number under its definition");

    const QByteArray nameBytes = kqTimecodeMacRomanName(name);
    // The text is preceded by its length and a language of 0. "A001" makes a payload of 8 bytes
    // and an atom of 16.
    const QByteArray nameItem = kqTimecodeAtom("name", kqTimecodeBE16(quint16(nameBytes.size())) +
                                                           kqTimecodeBE16(0) + nameBytes);
    // These fields add up to 26 bytes. The order and widths are those of the file format, so a
    // field can't be moved or resized.
    QByteArray definition = QByteArray(6, '\0') + kqTimecodeBE16(1) + kqTimecodeBE32(0) +
                            kqTimecodeBE32(quint32(def.flags)) + kqTimecodeBE32(quint32(def.fTimeScale)) +
                            kqTimecodeBE32(quint32(def.frameDuration)) + QByteArray(1, char(def.numFrames)) +
                            QByteArray(1, '\0');
    // The total covers its own size and type, the 26 bytes and the name item: 8 + 26 + 16 = 50 for
    // the name "A001".
    const QByteArray description = kqTimecodeBE32(quint32(8 + definition.size() + nameItem.size())) +
                                   QByteArray("tmcd", 4) + definition + nameItem;

    // The ASCII bytes of the label up to its first zero.
    QByteArray label = userData.toLatin1();
    // indexOf gives -1 when there is no zero, in which case the full length is kept.
    label.truncate(label.indexOf('\0') < 0 ? label.size() : label.indexOf('\0'));
    for (char& c : label)
        if (uchar(c) > 0x7F)
            c = '?';

    const QByteArray gmin = kqTimecodeAtom("gmin", kqTimecodeBE32(0) + kqTimecodeBE16(0x40) + kqTimecodeBE16(0x8000) +
                                                       kqTimecodeBE16(0x8000) + kqTimecodeBE16(0x8000) +
                                                       kqTimecodeBE16(0) + kqTimecodeBE16(0));
    const QByteArray font("Lucida Grande");
    // The font name is stored with a leading length byte, 13 for "Lucida Grande", taken from the
    // string so that the two agree.
    const QByteArray tcmi = kqTimecodeAtom("tcmi", kqTimecodeBE32(0) + kqTimecodeBE16(0) + kqTimecodeBE16(0) +
                                                       kqTimecodeBE16(12) + kqTimecodeBE16(0) + QByteArray(6, '\0') +
                                                       QByteArray(6, char(0xFF)) + QByteArray(1, char(font.size())) +
                                                       font);

    KPNewTrack track;
    track.mediaType = KPMediaTypeTimeCode;
    track.flags = 3;
    track.width = kqTimecodeTrackWidth(KUExtensions_64bit::size(movie).width());
    track.height = 0x01400000;
    track.volume = 0;
    // Media and movie share one time scale, so the same duration serves the media, its sample and
    // the edit without rescaling.
    track.mediaTimeScale = movie->timeScale();
    track.mediaDuration = duration;
    track.handlerName = QByteArrayLiteral("TimeCodeHandler");
    track.mediaInformationHeader = kqTimecodeAtom("gmhd", gmin + kqTimecodeAtom("tmcd", tcmi));
    track.dataReference = KPDataReference{kpFourCC("url "), 1, {}};
    track.samples.descriptions = {description};
    track.samples.constantSize = 4;
    track.samples.sampleCount = 1;
    // A sample duration has only 32 bits here, so a longer movie is capped at 0xFFFFFFFF.
    track.samples.timeRuns = {KPNewTrackSamples::TimeRun{1, quint32(qMin<qint64>(duration, 0xFFFFFFFF))}};
    track.samples.chunkRuns = {KPNewTrackSamples::ChunkRun{1, 1, 1}};
    track.samples.chunkOffsets = {0};
    // The whole sample is this one number, matching the constant size of 4. A negative frame is
    // stored in two's complement, so -1 becomes FF FF FF FF.
    track.samples.appendedData = kqTimecodeBE32(quint32(*frame));
    // Plays the media from its start at rate 1.0, which is 0x10000 in 16.16 fixed point.
    track.edits = {KPEdit{duration, 0, 0x10000}};
    track.userData = KPUserData({KPUserDataItem{kpFourCC("kgtt"), label}});

    KPError error;
    // The first change to the movie; every earlier return leaves it as it was.
    std::shared_ptr<KPTrack> added = movie->addTrack(track, &error);
    if (!added)
        return kqTimecodeFailed(error.localizedFailureReason().toUtf8().constData());
    // A movie without video keeps the track without a reference.
    if (const std::shared_ptr<KPTrack> video = KUTrackAccess_64bit::firstQTVideoTrack(movie))
        movie->addTrackReference(video, kpFourCC("tmcd"), added);
    return added;
}

bool KUExtensions_32bit::makeEditable(const std::shared_ptr<KPMovie>& movie)
{
    if (!movie)
        return false;
    movie->setEditable(true);
    return true;
}

qint32 KUExtensions_32bit::timeScale(const std::shared_ptr<KPMovie>& movie)
{
    return movie ? movie->timeScale() : 0;
}

void KUExtensions_32bit::setTimeScale(const std::shared_ptr<KPMovie>& movie, qint32 timeScale)
{
    // An equal scale returns early, so the movie isn't rescaled for nothing.
    if (!movie || movie->timeScale() == timeScale)
        return;
    // Read before the change because the log line needs the previous value.
    const qint32 old = movie->timeScale();
    if (!movie->setTimeScale(timeScale))
        kpLogFormat(QStringLiteral("Could change movie time scale from %d to %d"), old, timeScale);
}

void KUExtensions_32bit::attachToMainThread(const std::shared_ptr<KPMovie>& movie)
{
    if (movie)
        movie->setIdling(true);
}

void KUExtensions_32bit::attachToBackgroundThread(const std::shared_ptr<KPMovie>& movie)
{
    if (movie)
        movie->setIdling(false);
}
