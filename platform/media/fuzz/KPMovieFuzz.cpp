// Writes the input to a file, opens it as a movie and calls every reader on every track: a
// damaged file may give any error, never a crash, a hang or a read outside a buffer.
#include "platform/core/KPError.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTimeCode.h"
#include "platform/media/KPTrack.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& kpFuzzPath()
{
    // Runs once per process, when the static is first needed: mkstemp creates the file and
    // replaces the X's in pattern with a unique name. Only the path is kept, so the descriptor is
    // closed at once.
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kpmoviefuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0)
            close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // "wb" truncates the file, so no bytes of a longer earlier input remain behind this one.
    FILE* file = std::fopen(kpFuzzPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so it has to come before the movie is opened by path.
    std::fclose(file);
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(QString::fromStdString(kpFuzzPath()), &error);
    if (!movie)
        return 0;
    (void)movie->naturalSize();
    for (const KPMetadataItem& item : movie->metadata().items())
        (void)item.value.size();
    // Moves the movie off its start, so that currentTimeCode below is asked for a time in the
    // middle.
    movie->setCurrentTime(kpMakeTime(movie->duration() / 2, movie->timeScale()));
    for (const std::shared_ptr<KPTrack>& track : movie->tracks()) {
        (void)track->range();
        (void)track->userData().text(kpFourCC("name"));
        const std::shared_ptr<KPMedia> media = track->media();
        if (!media)
            continue;
        (void)media->sampleDescriptions();
        (void)media->dataReferences();
        const qint64 count = media->sampleCount();
        // With no samples the indexes are 0, 0 and -1, so lookups outside the table are tried as
        // well.
        for (qint64 index : {qint64(0), count / 2, count - 1}) {
            KPMediaSample sample;
            if (media->sampleAtIndex(index, &sample))
                (void)media->readSampleData(sample);
        }
        KPMediaSample sample;
        if (media->sampleAtTime(media->duration() / 2, &sample))
            (void)media->readSampleData(sample);
        (void)media->mediaTimeForMovieTime(movie->duration() / 2);
        if (const auto handler = KPTimeCodeMediaHandler::handlerForTrack(track)) {
            KPTimeCodeDef def;
            KPTimeCodeRecord record;
            KPUserData reference;
            qint32 frame = 0;
            QString text;
            // The conversions need a definition and record that were filled in, which holds only
            // after success.
            if (handler->timeCodeAtTime(0, &def, &record, &frame, &reference) == KPTimeCodeNoErr) {
                KPTimeCodeMediaHandler::timeCodeToString(def, record, &text);
                KPTimeCodeMediaHandler::timeCodeToFrameNumber(def, record, &frame);
            }
            // Called whatever the result above, since the current time may fall in another sample
            // or in none.
            handler->currentTimeCode(&def, &record, &frame, &reference);
        }
    }
    return 0;
}
