/*
 * Turns a set of job counts into four bars side by side. A count setter stores its value in the
 * shared counts and runs updateSublayers(), which rewrites the bars' constraints, labels,
 * visibility and the accessible name from all counts together. The horizontal rules exist twice,
 * as numbers in placementsForCounts() and as constraints in updateSublayers(); the two width
 * helpers serve both, but the edges and gaps are written out in each and must be changed together.
 * Colours take a separate path, from the identifier map through updateColors() to the bars.
 */
#include "app/activity/KXStatusProgressView.h"

#include "app/activity/KXStatusLayer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {
using KXBarC = KPLayerConstraint;
const QString kxBarsSuper = QStringLiteral("superlayer");
const QString kxBarScheduled = QStringLiteral("scheduled");
const QString kxBarFailed = QStringLiteral("failed");
const QString kxBarSuccessful = QStringLiteral("successful");
const QString kxBarRunning = QStringLiteral("running");

// A width of the strip's share plus an offset, as the constraint gives it.
struct KXBarWidth
{
    double share = 0;
    double offset = 0;
};

// Assistive technologies read the painted bars as a label: their counts in words are its name.
QAccessibleInterface* kxStatusBarsAccessible(const QString&, QObject* object)
{
    // The class name argument is ignored and the object's real type decides. Null for other
    // objects leaves them to the remaining accessibility factories.
    if (auto* view = dynamic_cast<KXStatusProgressView*>(object))
        return new QAccessibleWidget(view, QAccessible::StaticText);
    return nullptr;
}

// While jobs run, the finished bars shrink to a tenth of the strip to leave room for the running
// bar. With nothing running, the 6 points taken off are the margins: in a strip of 200 points a
// lone successful bar is 194 wide, from 3 to 197.
KXBarWidth kxSuccessfulWidth(const KXStatusProgressCounts& c)
{
    if (c.successful == 0)
        return {};
    if (c.running > 0)
        return {0.1, 0};
    return c.failed > 0 ? KXBarWidth{0.1, -6} : KXBarWidth{1.0, -6};
}

// Mirrors kxSuccessfulWidth(), except that with both finished kinds and nothing running the failed
// bar gets the large share. At 200 points it is 174 wide, from 23 to 197, and the successful bar
// is 14 wide, from 6 to 20.
KXBarWidth kxFailedWidth(const KXStatusProgressCounts& c)
{
    if (c.failed == 0)
        return {};
    if (c.running > 0)
        return {0.1, 0};
    return c.successful > 0 ? KXBarWidth{0.9, -6} : KXBarWidth{1.0, -6};
}
} // namespace

KXStatusProgressView::KXStatusProgressView(QWidget* parent) : KPLayerHostWidget(parent)
{
    setObjectName(QStringLiteral("statusProgressView"));
    // The static initialiser runs once per process, so further strips do not install the factory
    // again.
    static const bool accessible = (QAccessible::installFactory(&kxStatusBarsAccessible), true);
    (void)accessible;
    mScheduled = createLayerWithName(kxBarScheduled);
    mFailed = createLayerWithName(kxBarFailed);
    mSuccessful = createLayerWithName(kxBarSuccessful);
    mRunning = createLayerWithName(kxBarRunning);
    // Each bar took the colours as it was made; the last one is stored only now.
    updateColors();
    updateSublayers();
}

KXStatusProgressView::~KXStatusProgressView() = default;

std::shared_ptr<KXStatusLayer> KXStatusProgressView::createLayerWithName(const QString& name)
{
    auto bar = std::make_shared<KXStatusLayer>(name);
    // Only the vertical placement is fixed here; the horizontal constraints depend on the counts
    // and come from updateSublayers(). Those name neighbouring bars, so the layer's name must
    // match the constants used there.
    bar->setConstraints({{KXBarC::MidY, kxBarsSuper, KXBarC::MidY}, {KXBarC::Height, kxBarsSuper, KXBarC::Height}});
    rootLayer()->addSublayer(bar);
    updateColors();
    return bar;
}

// Works inwards from both ends, and the running bar gets what is left. With a width of 200, 2
// scheduled, 1 running, 3 successful and none failed, scheduled runs from 3 to 23 and successful
// from 177 to 197, so running lies between 26 and 174, 3 points from each.
KXStatusProgressView::Placements KXStatusProgressView::placementsForCounts(const KXStatusProgressCounts& c, double w)
{
    Placements p;
    p.scheduled = {3, c.scheduled > 0 ? 0.1 * w : 0, QString::number(c.scheduled), c.scheduled > 0};
    const KXBarWidth failed = kxFailedWidth(c);
    p.failed.width = failed.share * w + failed.offset;
    p.failed.x = w - 3 - p.failed.width;
    p.failed.label = c.running > 0 ? QString::number(c.failed) : QStringLiteral("%1 failed").arg(c.failed);
    p.failed.shown = c.failed > 0;
    const KXBarWidth successful = kxSuccessfulWidth(c);
    p.successful.width = successful.share * w + successful.offset;
    // Without failed jobs the failed bar has no width and its right edge is the strip's right
    // margin, so the successful bar ends there without an extra gap.
    const double successfulRight = c.failed > 0 ? p.failed.x - 3 : p.failed.x + p.failed.width;
    p.successful.x = successfulRight - p.successful.width;
    p.successful.label =
        c.running > 0 || c.failed > 0 ? QString::number(c.successful) : QStringLiteral("%1 successful").arg(c.successful);
    p.successful.shown = c.successful > 0;
    p.running.x = c.scheduled > 0 ? p.scheduled.x + p.scheduled.width + 3 : p.scheduled.x;
    const double runningRight = c.successful > 0 ? p.successful.x - 3 : p.successful.x;
    p.running.width = runningRight - p.running.x;
    p.running.shown = c.running > 0;
    return p;
}

void KXStatusProgressView::setScheduledJobsCount(quint32 count)
{
    mCounts.scheduled = count;
    updateSublayers();
}

void KXStatusProgressView::setFailedJobsCount(quint32 count)
{
    mCounts.failed = count;
    updateSublayers();
}

void KXStatusProgressView::setSuccessfulJobsCount(quint32 count)
{
    mCounts.successful = count;
    updateSublayers();
}

// Lays out the whole strip, and so also applies a running count that was stored without a layout.
void KXStatusProgressView::setRunningJobProgress(float progress)
{
    mCounts.runningProgress = progress;
    updateSublayers();
}

void KXStatusProgressView::updateSublayers()
{
    const KXStatusProgressCounts& c = mCounts;
    // Only the labels and the shown flags are used from here on, and they depend on the counts
    // alone; the positions are given as constraints below.
    const Placements p = placementsForCounts(c, width());
    // The bars' counts in words for assistive technologies, which see no painted text.
    QStringList parts;
    for (const auto& [count, word] : {std::pair{c.scheduled, "scheduled"}, std::pair{c.running, "running"},
                                      std::pair{c.successful, "successful"}, std::pair{c.failed, "failed"}})
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(word));
    setAccessibleName(parts.isEmpty() ? QStringLiteral("No jobs") : parts.join(QStringLiteral(", ")));
    kxSetLayerConstraint(*mScheduled, {KXBarC::MinX, kxBarsSuper, KXBarC::MinX, 1.0, 3.0});
    kxSetLayerConstraint(*mScheduled, {KXBarC::Width, kxBarsSuper, KXBarC::Width, c.scheduled > 0 ? 0.1 : 0.0, 0.0});
    mScheduled->setString(p.scheduled.label);
    // A bar without jobs is made transparent but stays in place, because the running bar's
    // constraints still refer to it.
    mScheduled->setOpacity(p.scheduled.shown ? 1 : 0);

    kxSetLayerConstraint(*mRunning, c.scheduled > 0 ? KXBarC{KXBarC::MinX, kxBarScheduled, KXBarC::MaxX, 1.0, 3.0}
                                                    : KXBarC{KXBarC::MinX, kxBarScheduled, KXBarC::MinX});
    // An empty successful bar has no width and already stands 3 points left of a visible failed
    // bar, so the running bar can end right at its edge; a second gap would be too much.
    kxSetLayerConstraint(*mRunning, c.successful > 0 ? KXBarC{KXBarC::MaxX, kxBarSuccessful, KXBarC::MinX, 1.0, -3.0}
                                                     : KXBarC{KXBarC::MaxX, kxBarSuccessful, KXBarC::MinX});
    mRunning->setBarScale(c.runningProgress);
    mRunning->setOpacity(p.running.shown ? 1 : 0);

    const KXBarWidth successful = kxSuccessfulWidth(c);
    kxSetLayerConstraint(*mSuccessful, c.failed > 0 ? KXBarC{KXBarC::MaxX, kxBarFailed, KXBarC::MinX, 1.0, -3.0}
                                                    : KXBarC{KXBarC::MaxX, kxBarFailed, KXBarC::MaxX});
    kxSetLayerConstraint(*mSuccessful, {KXBarC::Width, kxBarsSuper, KXBarC::Width, successful.share, successful.offset});
    mSuccessful->setString(p.successful.label);
    mSuccessful->setOpacity(p.successful.shown ? 1 : 0);

    const KXBarWidth failed = kxFailedWidth(c);
    kxSetLayerConstraint(*mFailed, {KXBarC::MaxX, kxBarsSuper, KXBarC::MaxX, 1.0, -3.0});
    kxSetLayerConstraint(*mFailed, {KXBarC::Width, kxBarsSuper, KXBarC::Width, failed.share, failed.offset});
    mFailed->setString(p.failed.label);
    mFailed->setOpacity(p.failed.shown ? 1 : 0);
    rootLayer()->setNeedsLayout();
    update();
}

void KXStatusProgressView::setColorForIdentifier(const QColor& color, const QString& identifier)
{
    // The area hands over every colour at every work-state update; most of them are unchanged.
    if (const auto it = mColorIdentifierMap.constFind(identifier); it != mColorIdentifierMap.constEnd() && *it == color)
        return;
    mColorIdentifierMap.insert(identifier, color);
    updateColors();
}

QColor KXStatusProgressView::colorForIdentifier(const QString& identifier) const
{
    return mColorIdentifierMap.value(identifier, QColor(Qt::magenta));
}

void KXStatusProgressView::updateColors()
{
    for (const auto& [bar, kind] : {std::pair{mSuccessful.get(), kxBarSuccessful}, std::pair{mFailed.get(), kxBarFailed},
                                    std::pair{mScheduled.get(), kxBarScheduled}, std::pair{mRunning.get(), kxBarRunning}}) {
        // The constructor gets here while some bars are not yet stored, so their pointers are
        // still null.
        if (!bar)
            continue;
        bar->setTextColor(colorForIdentifier(kind + QStringLiteral(".text")));
        bar->setBarColor(colorForIdentifier(kind + QStringLiteral(".bar")));
    }
}
