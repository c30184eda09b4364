// The grading panels' costs against hand-written baselines in the same run:
// - a 60-event drag on a six-segment curve: per event the handles, the adaptive flattening and
//   the 4096-sample LUT, against evaluating the same cubics at 4096 uniform steps by hand; and
//   the grade writes of the drag (one per displayed frame at most, plus the release);
// - importing a 33-point ".cube" into the pre/post LUT panel (read, store, curves, lattice)
//   against the format registry's read of the file and the store into the proxy alone.
#include "bench/KorvaneBenchGoal.h"
#include "grading/editors/KGCurveElement.h"
#include "grading/editors/KGCurveView.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/model/KG3DLUT.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <map>

namespace {

constexpr int kEvents = 60;

// Time moved by hand: the drag's events fall 1/120 s apart, two per displayed frame.
class PanelsBenchClock final : public KPClock
{
public:
    double now() const override { return mNow; }
    Ticket schedule(double seconds, bool repeats, Callback callback) override
    {
        const Ticket ticket = newTicket();
        // A negative delay falls due at once. An interval of -1 marks an entry that fires a single
        // time.
        mEntries[ticket] = {mNow + std::max(0.0, seconds), repeats ? seconds : -1, std::move(callback)};
        return ticket;
    }
    void cancel(Ticket ticket) override { mEntries.erase(ticket); }
    // Runs the callbacks due up to the new time, earliest first and on the calling thread,
    // including those a callback schedules within that span.
    void advance(double seconds)
    {
        const double end = mNow + seconds;
        for (;;) {
            // The search starts over for each firing, because a callback may add or cancel entries
            // and an iterator kept across the call could be gone. Of two entries due at the same
            // time, the one with the smaller ticket goes first.
            auto next = mEntries.end();
            for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
                if (it->second.due <= end && (next == mEntries.end() || it->second.due < next->second.due))
                    next = it;
            if (next == mEntries.end())
                break;
            // Time stands at the entry's own due time while its callback runs, so what the
            // callback schedules counts from there and not from the end of the span.
            mNow = next->second.due;
            // Copied out of the map, because the entry is erased below or may be cancelled by the
            // callback itself while it is running.
            Callback callback = next->second.callback;
            // The entry is moved on before the call, so a repeating callback can cancel itself.
            // The smallest step of a microsecond keeps a zero interval from falling due at the
            // same time forever.
            if (next->second.interval >= 0)
                next->second.due += std::max(next->second.interval, 1e-6);
            else
                mEntries.erase(next);
            callback();
        }
        // The clock reaches the end of the span even when nothing was due.
        mNow = end;
    }

private:
    struct Entry
    {
        double due;
        double interval;
        Callback callback;
    };
    double mNow = 100;
    std::map<Ticket, Entry> mEntries;
};

struct CountingDelegate : KGCurveViewDelegate
{
    void curveHasChangedInCurveView(KGCurveView* view) override
    {
        // One call from the view is one grade write; the goal on the drag reads this number.
        ++writes;
        last = view->LUTDataOfLength(4096);
    }
    int writes = 0;
    QByteArray last;
};

// The same cubics at uniform parameter steps, 4096 samples in all, by hand.
QByteArray uniformSamples(const KGCurveElements& elements)
{
    QByteArray data(4096 * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<quint16*>(data.data());
    const int n = int(elements.size());
    for (int i = 0; i < 4096; ++i) {
        // Position runs from 0 to n: the whole part picks the segment, the rest is the parameter
        // within it. With n = 6, sample 2048 is at 3.0007, so segment 3 at u = 0.0007.
        const double position = double(i) / 4095.0 * n;
        // The last sample has position n, one past the last segment; the minimum keeps it on
        // segment n - 1 with u = 1, which is its end point.
        const int k = std::min(n - 1, int(position));
        const double u = position - k, v = 1 - u;
        const KGCurveElement& e = elements[size_t(k)];
        // Only y is evaluated. The samples are even in the parameter and not in x, so this serves
        // as a measure of cost and not as a reference for the LUT's values.
        const double y = v * v * v * e.startPoint().y() + 3 * v * v * u * e.startControlPoint().y() +
                         3 * v * u * u * e.endControlPoint().y() + u * u * u * e.endPoint().y();
        // Scaled so that 1 becomes 4095; y = 0.5 gives 2047.5 and rounds to 2048. The clamp keeps
        // values below 0 or beyond 16 bits from wrapping in the cast.
        out[i] = quint16(std::clamp(std::lround(y * 4095), 0L, 65535L));
    }
    return data;
}

QByteArray cubeText(int n)
{
    // The header line gives the size, and the entries follow with red running fastest, n × n × n
    // lines in all.
    QByteArray text = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const double R = r / double(n - 1), G = g / double(n - 1), B = b / double(n - 1);
                text += QByteArray::number(0.8 * R + 0.2 * G * G, 'f', 6) + ' ' +
                        QByteArray::number(0.1 + 0.7 * G + 0.2 * B, 'f', 6) + ' ' + QByteArray::number(B * B, 'f', 6) + '\n';
            }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bool ok = true;

    // The drag.
    const QSizeF bounds(420, 320);
    const KGCurveElements start = KGCurveMath::diagonalElements(6);
    std::vector<QPointF> targets;
    // The targets lie in the 420 × 320 bounds less a margin of 10 on each side. The first is (210,
    // 220); x stays within 170 to 250 and y within 100 to 220.
    for (int e = 0; e < kEvents; ++e)
        targets.emplace_back(10 + (0.5 + 0.1 * std::sin(e * 0.2)) * 400, 10 + (0.5 + 0.2 * std::cos(e * 0.15)) * 300);
    KGCurveElements dragged;
    qint64 checksum = 0;
    // The first function puts the curve back to the diagonal, so each run drags from the same
    // start and that copy is kept apart from the measured work.
    const double ours = korvaneBenchFastestPrepared(
        7, [&] { dragged = start; },
        [&] {
            for (const QPointF& target : targets) {
                KGCurveMath::dragPoint(dragged, 2, target, bounds);
                // The control points follow from the moved point, so they have to be updated
                // before the curve is flattened or sampled.
                KGCurveMath::updateControlPoints(dragged);
                // One byte of each LUT goes into a sum that is printed later, so the compiler
                // cannot drop the work.
                checksum += KGCurveMath::lutDataOfLength(KGCurveMath::flattenedCurve(dragged, bounds), 4096).at(4000);
            }
        });
    const double hand = korvaneBenchFastestPrepared(
        7, [&] { dragged = start; },
        [&] {
            for (const QPointF& target : targets) {
                // The drag itself is the same as in the first measurement, so the two differ only
                // in how the curve is evaluated.
                KGCurveMath::dragPoint(dragged, 2, target, bounds);
                KGCurveMath::updateControlPoints(dragged);
                checksum += uniformSamples(dragged).at(4000);
            }
        });
    std::printf("%d drag events on six segments: flattening and sampling %.2f ms, uniform steps by hand %.2f ms (%lld)\n",
                kEvents, ours * 1e3, hand * 1e3, static_cast<long long>(checksum % 7));
    ok = korvaneBenchGoal("drag event / uniform-step evaluation", ours / hand, "<=", 1.5) && ok;

    {
        PanelsBenchClock clock;
        // Installed before the view is made, so that what the view schedules runs on the
        // hand-moved clock. The previous clock is put back at the end of the block, before this
        // one is destroyed.
        KPClock* previous = KPClock::install(&clock);
        KGCurveView view;
        view.resize(420, 320);
        view.setNumberOfPoints(6);
        CountingDelegate delegate;
        // Set after the number of points, so a change reported for that setup cannot be counted as
        // a write of the drag.
        view.setDelegate(&delegate);
        // The press has to land on a handle, so its place is asked from the view: the end of the
        // third segment, with the same margin of 10 as the targets.
        const QPointF joint = view.viewRelativePointOfPoint(view.curveElements()[2].endPoint(), 10);
        view.mouseDownAt(joint);
        for (const QPointF& target : targets) {
            view.mouseDraggedTo(target);
            // Half a frame at 60 frames a second. Without this step no time would pass, and
            // nothing the view had scheduled would run.
            clock.advance(1.0 / 120.0);
        }
        view.mouseUpAt(targets.back());
        // 60 events at 120 a second last half a second, which is 30 frames; with the release, at
        // most 31 writes are allowed.
        const int frames = int(std::ceil(kEvents / 120.0 * 60.0));
        std::printf("a drag of %d events over %d displayed frames: %d grade writes\n", kEvents, frames, delegate.writes);
        ok = korvaneBenchGoal("grade writes per drag", delegate.writes, "<=", frames + 1) && ok;
        KPClock::install(previous);
    }

    // The import.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.cube"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(cubeText(33));
    // Closed before the import, so that the buffered text is in the file when it is opened by its
    // path.
    file.close();
    auto panel = std::make_shared<KXPrePostLUTPanelViewController>();
    // The view is asked for once here, so building it is not charged to the first import.
    panel->view();
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    proxy->setOrderString(QStringLiteral("cdl-lut"));
    panel->setCurrentGradeProxy(proxy);
    const double imported = korvaneBenchFastestPrepared(
        5, [&] { proxy->lookupTables()->removeObservableObjectForKey(QStringLiteral("10")); },
        [&] { panel->load3DLUTFromPath(path); });
    // This proxy is not given to the panel, so storing into it measures the store without the
    // panel's reaction.
    auto bare = std::make_shared<KIDExtendedCDLGradeProxy>();
    const double readAndStore = korvaneBenchFastest(5, [&] {
        const auto lut = KGLUTFormatRegistry::lutWithContentsOfPath(path);
        bare->lookupTables()->setObservableObjectForKey(kpObjectValue(lut), QStringLiteral("10"));
    });
    std::printf("a 33-point .cube into the panel: %.2f ms; the registry's read and the store alone: %.2f ms\n",
                imported * 1e3, readAndStore * 1e3);
    // The panel's curves and lattice may add 30 percent: if reading and storing take 10 ms, the
    // import may take 13.
    ok = korvaneBenchGoal("LUT import / read and store", imported / readAndStore, "<=", 1.3) && ok;
    // Called while the panel and its proxy are both still alive, before the locals are released.
    panel->teardown();
    return ok ? 0 : 1;
}
