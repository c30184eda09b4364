/*
 * Renders a timeline's selected items into one movie on two threads: a worker renders frames and
 * an encoder writes them, with a short bounded queue between them. startRendering copies the setup
 * into a Job and starts the worker in run; render makes a temporary file, renderMovie fills it
 * through renderFrames and encode, and a rename puts it in place. A cancel is one atomic flag,
 * looked at between frames and before the rename. waitUntilFinished has to be called between two
 * renderings, since startRendering does nothing while the earlier thread has not been collected.
 */
#include "platform/rendering/KRRenderingController.h"

#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRMovieWriter.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Elements are compared by identity with those KREnumCodec hands out. A missing enumeration, no
// selection or another element falls through to proRes422, so a new codec needs its own test here.
KRMovieWriter::Codec writerCodec(const KRQuicktimeExportSettings& settings)
{
    const auto codecs = settings.codecEnum();
    const KREnumElementRef codec = codecs ? codecs->selectedElement() : nullptr;
    if (codec == KREnumCodec::proRes4444())
        return KRMovieWriter::Codec::proRes4444;
    if (codec == KREnumCodec::proRes422Proxy())
        return KRMovieWriter::Codec::proRes422Proxy;
    if (codec == KREnumCodec::H264())
        return KRMovieWriter::Codec::H264;
    return KRMovieWriter::Codec::proRes422;
}

KPError systemError(const QString& what, const QString& path, int code)
{
    return krRenderingError(KRRenderingErrorFileSystem, QStringLiteral("%1 %2: %3").arg(what, path, qt_error_string(code)));
}

// rename(2) that never replaces the target; a hard link and an unlink where the file system
// refuses the flag.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is a file system that refuses the flag, ENOSYS a kernel without the call; another
    // error, EEXIST included, is final and stays in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // link fails with EEXIST when the target exists, so the fallback never replaces a file either
    // and gives render the same errno to test.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    return ::unlink(from.constData());
}

} // namespace

// The mutex guards the setup fields, the worker handle and the error. cancelled is atomic, so the
// threads read it without a lock. A running rendering uses its Job's copies, so a setter called
// meanwhile counts from the next startRendering.
struct KRRenderingController::Impl
{
    mutable std::mutex mutex;
    std::shared_ptr<KRTimeline> timeline;
    std::shared_ptr<KRFilterProviding> provider;
    KRRenderingProcessDelegate* delegate = nullptr;
    FinishingStep finishingStep;
    int threads = 0;
    std::atomic<bool> cancelled{false};
    std::thread worker;
    KPError error;

    struct Job
    {
        std::shared_ptr<KRTimeline> timeline;
        std::shared_ptr<KRFilterProviding> provider;
        KRRenderingProcessDelegate* delegate;
        FinishingStep finishingStep;
        int threads;
    };

    // Frames rendered and waiting for the encoder, which runs on a thread of its own so that the
    // next frame renders while one is encoded; at most kQueuedFrames wait.
    struct EncoderQueue
    {
        static constexpr size_t kQueuedFrames = 2;
        struct Frame
        {
            QByteArray pixels;
            QSize size;
            std::uint32_t index = 0;
            const KRTimelineItem* endOfItem = nullptr;
        };
        // Guards frames, spare, closed and error while both threads run. The writer needs no lock:
        // the encoder alone uses it until it has been joined.
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Frame> frames;
        QList<QByteArray> spare;
        bool closed = false;
        KPError error;
        std::unique_ptr<KRMovieWriter> writer;
    };

    // Runs on the encoder thread until the queue is closed and empty, a cancel comes or an error
    // occurs. The delegate's frame and item calls come from here; run makes the closing call after
    // this thread is joined, so that one comes last.
    void encode(EncoderQueue& queue, const Job& job, const KRQuicktimeExportSettings& settings, const QString& temporaryPath)
    {
        for (;;) {
            EncoderQueue::Frame frame;
            {
                std::unique_lock lock(queue.mutex);
                // A cancel sets no condition: the waits look at the flag every few milliseconds.
                while (queue.frames.empty() && !queue.closed && !cancelled)
                    queue.changed.wait_for(lock, std::chrono::milliseconds(10));
                // An empty queue here means closed or cancelled. A closed queue that still holds
                // frames is drained first, so the movie keeps its last frames.
                if (queue.frames.empty() || cancelled)
                    return;
                frame = std::move(queue.frames.front());
                queue.frames.pop_front();
            }
            queue.changed.notify_all();
            KPError error;
            // The writer waits for the first frame because the movie takes its size from it.
            // Without a frame it stays null, which renderMovie reports.
            if (!queue.writer) {
                KRMovieWriter::Settings movie;
                movie.codec = writerCodec(settings);
                movie.size = frame.size;
                movie.frameRate = settings.frameRate();
                movie.bitrateMbps = settings.estimatedBitrate();
                movie.threads = job.threads;
                if (settings.tryToEmbedAudio())
                    movie.soundFilePath = settings.soundFilePath();
                queue.writer = KRMovieWriter::movieWriterAtPath(temporaryPath, movie, &error);
            }
            if (queue.writer && queue.writer->appendFrame(frame.pixels, frame.size, &error)) {
                if (job.delegate)
                    job.delegate->didRenderFrames(QVariantList{QVariant(qint64(frame.index))});
                if (job.delegate && frame.endOfItem && !cancelled)
                    job.delegate->didFinishRenderingOfTimelineItem(*frame.endOfItem);
            }
            std::lock_guard lock(queue.mutex);
            // Dropping the waiting frames and waking the renderer ends both sides: the renderer
            // sees the error in its wait and stops, and renderMovie returns it.
            if (error) {
                queue.error = error;
                queue.frames.clear();
                queue.changed.notify_all();
                return;
            }
            queue.spare.append(std::move(frame.pixels));
        }
    }

    // Renders the selection's frames and hands them to the encoder; the error that stopped it.
    KPError renderFrames(EncoderQueue& queue, const Job& job)
    {
        const QList<KRTimelineItemRef> items = job.timeline->selectedItems();
        KRFrameRenderer renderer;
        KPError error;
        // A frame that cannot be read refuses the movie, but the rest are still read, so that
        // the refusal names every frame that could not be: none is written after the first.
        KPError firstFailure;
        QStringList unreadRanges;
        // The open run of unreadable frames, both ends included; -1 means none. Frames 4, 5, 6 and
        // 9 give "4-6, 9": 9 is not 6 + 1, so it closes the first run, and the endRun after the
        // loops closes the last.
        std::int64_t runStart = -1, runEnd = -1;
        const auto endRun = [&] {
            if (runStart >= 0)
                unreadRanges.append(runStart == runEnd ? QString::number(runStart)
                                                       : QStringLiteral("%1-%2").arg(runStart).arg(runEnd));
            runStart = runEnd = -1;
        };
        for (int selected = 0; selected < items.size(); ++selected) {
            const KRTimelineItemRef& item = items[selected];
            const std::uint32_t first = job.timeline->firstFrameOfSelectedItemAtIndex(std::uint32_t(selected));
            const std::uint32_t last = job.timeline->lastFrameOfSelectedItemAtIndex(std::uint32_t(selected));
            if (first == KRFrameIndexNotFound || last == KRFrameIndexNotFound)
                continue;
            for (std::uint32_t frame = first; frame <= last; ++frame) {
                EncoderQueue::Frame rendered;
                {
                    std::unique_lock lock(queue.mutex);
                    while (queue.frames.size() >= EncoderQueue::kQueuedFrames && !queue.error && !cancelled)
                        queue.changed.wait_for(lock, std::chrono::milliseconds(10));
                    // Null for both cases: renderMovie takes the encoder's error from the queue,
                    // and a cancel is no error.
                    if (queue.error || cancelled)
                        return KPError();
                    if (!queue.spare.isEmpty())
                        rendered.pixels = queue.spare.takeLast();
                }
                const std::uint32_t relative = job.timeline->itemRelativeFrameIndexAtFrameIndex(frame);
                if (!renderer.renderItem(*item, relative, job.provider.get(), rendered.pixels, rendered.size, &error)) {
                    // Only a decoding failure lets the loop go on; another error ends the
                    // rendering at once and is returned in place of an earlier decoding failure.
                    if (error.domain() != KVErrorDomainKorvaneRendering || error.code() != KRRenderingErrorDecoding)
                        return error;
                    if (!firstFailure)
                        firstFailure = error;
                    if (runStart >= 0 && std::int64_t(frame) != runEnd + 1)
                        endRun();
                    if (runStart < 0)
                        runStart = frame;
                    runEnd = frame;
                    continue;
                }
                if (firstFailure) // nothing more is encoded once a frame is missing
                    continue;
                rendered.index = frame;
                rendered.endOfItem = frame == last ? item.get() : nullptr;
                {
                    std::lock_guard lock(queue.mutex);
                    queue.frames.push_back(std::move(rendered));
                }
                queue.changed.notify_all();
            }
        }
        if (firstFailure) {
            endRun();
            return krRenderingError(KRRenderingErrorDecoding, QStringLiteral("%1; the frames that could not be read: %2")
                                                                  .arg(firstFailure.localizedFailureReason(),
                                                                       unreadRanges.join(QStringLiteral(", "))));
        }
        return KPError();
    }

    // The movie under its temporary name; the error that stopped it, or null (also when
    // cancelled).
    KPError renderMovie(const Job& job, const KRQuicktimeExportSettings& settings, const QString& temporaryPath)
    {
        EncoderQueue queue;
        // The encoder holds the queue and the arguments by reference, so it must be joined before
        // this method returns.
        std::thread encoder([&] { encode(queue, job, settings, temporaryPath); });
        const KPError renderError = renderFrames(queue, job);
        {
            std::lock_guard lock(queue.mutex);
            // Closing lets the encoder finish the waiting frames and leave. After a render error
            // the movie is thrown away, so they are dropped instead.
            queue.closed = true;
            if (renderError)
                queue.frames.clear();
        }
        queue.changed.notify_all();
        // Once joined, the encoder touches nothing more, so the queue's error and writer are read
        // below without the lock.
        encoder.join();
        if (renderError)
            return renderError;
        if (queue.error)
            return queue.error;
        // Tested before the writer, since a cancel ahead of the first frame also leaves none.
        if (cancelled)
            return KPError();
        if (!queue.writer)
            return krRenderingError(KRRenderingErrorDecoding,
                                    QStringLiteral("The timeline's selection holds no frame to render"));
        KPError error;
        if (!queue.writer->finish(&error))
            return error;
        return KPError();
    }

    // The movie appears at the export path only when complete. Once mkstemp has made the file, a
    // failed or cancelled path must reach the unlink at the end; only a successful rename returns
    // earlier.
    KPError render(const Job& job)
    {
        const KRTimelineItemRef firstItem = job.timeline ? job.timeline->selectedItems().value(0) : nullptr;
        const auto settings =
            std::dynamic_pointer_cast<KRQuicktimeExportSettings>(firstItem ? firstItem->exportSettings() : nullptr);
        // One test covers a missing timeline, an empty selection and settings of another type,
        // since each ends as a null pointer here.
        if (!settings || settings->exportFilePath().isEmpty())
            return krRenderingError(KRRenderingErrorUnsupportedValue,
                                    QStringLiteral("The timeline has no selected item with a movie to write"));
        const QFileInfo target(settings->exportFilePath());
        const QString folder = target.absolutePath();
        const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
        // The same folder keeps the rename within one file system. For /movies/clip.mov the
        // pattern is /movies/.clip.mov.XXXXXX, and mkstemp overwrites the six X's in place to make
        // a unique name.
        QByteArray temporary =
            QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        const int descriptor = ::mkstemp(temporary.data());
        if (descriptor < 0)
            return systemError(QStringLiteral("Could not create a movie in"), folder, errno);
        ::close(descriptor);
        const QString temporaryPath = QFile::decodeName(temporary);

        KPError error = renderMovie(job, *settings, temporaryPath);
        // The step runs before the rename, so its failure leaves nothing at the export path. The
        // cancel flag is read again afterwards because the step may take time.
        if (!error && !cancelled && job.finishingStep)
            error = job.finishingStep(temporaryPath, *settings);
        if (!error && !cancelled) {
            if (renameNoReplace(temporary, finalPath) != 0) {
                // Saved at once, as building the messages below may change errno.
                const int code = errno;
                error = code == EEXIST
                            ? krRenderingError(KRRenderingErrorFileExists,
                                               QStringLiteral("A file appeared at %1").arg(target.absoluteFilePath()))
                            : systemError(QStringLiteral("Could not move the movie to"), target.absoluteFilePath(), code);
            } else {
                // The new name is an entry of the folder, so the folder is synced for the rename
                // to survive a crash. A failure is ignored, as the movie is already in place.
                const int folderDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (folderDescriptor >= 0) {
                    ::fsync(folderDescriptor);
                    ::close(folderDescriptor);
                }
                return KPError();
            }
        }
        ::unlink(temporary.constData());
        return error;
    }

    // The error is stored before the delegate's closing call, so error() already gives it there.
    // The lock is released first, so that call may use the controller without a deadlock.
    void run(Job job)
    {
        const KPError failure = render(job);
        {
            std::lock_guard lock(mutex);
            error = cancelled ? KPError() : failure;
        }
        if (!job.delegate)
            return;
        // The callbacks take a reference, so a rendering started without a timeline reports an
        // empty one.
        static const KRTimeline kNoTimeline;
        const KRTimeline& reported = job.timeline ? *job.timeline : kNoTimeline;
        if (cancelled || failure)
            job.delegate->didCancelledRenderingOfTimeline(reported);
        else
            job.delegate->didFinishRenderingOfTimeline(reported);
    }
};

KRRenderingController::KRRenderingController() : d(std::make_unique<Impl>()) {}

// The threads use Impl through a plain pointer, so the wait must end before d is destroyed; the
// cancel shortens it.
KRRenderingController::~KRRenderingController()
{
    cancelRendering();
    waitUntilFinished();
}

void KRRenderingController::setDelegate(KRRenderingProcessDelegate* delegate)
{
    std::lock_guard lock(d->mutex);
    d->delegate = delegate;
}

void KRRenderingController::setFilterProvider(std::shared_ptr<KRFilterProviding> provider)
{
    std::lock_guard lock(d->mutex);
    d->provider = std::move(provider);
}

void KRRenderingController::setTimeline(std::shared_ptr<KRTimeline> timeline)
{
    std::lock_guard lock(d->mutex);
    d->timeline = std::move(timeline);
}

void KRRenderingController::setFinishingStep(FinishingStep step)
{
    std::lock_guard lock(d->mutex);
    d->finishingStep = std::move(step);
}

void KRRenderingController::setEncoderThreads(int threads)
{
    std::lock_guard lock(d->mutex);
    d->threads = threads;
}

void KRRenderingController::startRendering()
{
    std::lock_guard lock(d->mutex);
    if (d->worker.joinable())
        return;
    // Reset before the thread exists, so an earlier rendering's cancel or error does not reach the
    // new one.
    d->cancelled = false;
    d->error = KPError();
    d->worker =
        std::thread(&Impl::run, d.get(), Impl::Job{d->timeline, d->provider, d->delegate, d->finishingStep, d->threads});
}

// Takes no lock, so a delegate callback can call it. The queue waits see the flag within about 10
// ms; a frame being rendered or encoded is completed first.
void KRRenderingController::cancelRendering()
{
    d->cancelled = true;
}

void KRRenderingController::waitUntilFinished()
{
    std::thread worker;
    {
        std::lock_guard lock(d->mutex);
        // The handle is moved out and joined without the lock, because run needs the same mutex to
        // store its error before it can end.
        worker = std::move(d->worker);
    }
    // The timeline's finish or cancel callback runs on the worker and may call this. A thread
    // cannot join itself, so the handle is detached and the call returns at once.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
    else if (worker.joinable())
        worker.detach();
}

KPError KRRenderingController::error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}
