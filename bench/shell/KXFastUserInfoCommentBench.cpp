// One keystroke of a comment in the quick comment HUD with 500 clips selected, against a loop
// written by hand that sets the same comment on the same clips and saves once, in the same run.
#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXFastUserInfoCommentContentController.h"
#include "bench/KorvaneBenchGoal.h"
#include "bench/shell/KXShellBenchLibrary.h"

#include <QApplication>

namespace {
constexpr int kCommentBenchClips = 500;
constexpr int kCommentBenchRuns = 15;
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KXShellBenchLibrary bench(QStringLiteral("quick-comment-bench"), kCommentBenchClips);
    KDManagedObjectContext* c = bench.context();
    if (!c)
        return 1;
    const QList<KXVersionRef>& versions = bench.versions;
    const QList<KXVideoClipRef>& clips = bench.clips;
    const auto& selection = bench.selection;
    selection->setSelectedVersions(versions);
    selection->setCurrentVersion(versions.first());
    KXMainActionServices::setOverrides({selection, nullptr, nullptr, {}});

    KXFastUserInfoCommentContentController comment;
    if (!comment.loadView())
        return 1;
    QString typed;
    int key = 0;
    // The field's binding sets commentString at every keystroke.
    const auto keystroke = [&] {
        typed.append(QChar(u'a' + key++ % 26));
        comment.setCommentString(typed);
    };
    const double measured = korvaneBenchFastest(kCommentBenchRuns, keystroke);
    const bool written = clips.first()->comment() == typed && clips.last()->comment() == typed && !c->hasChanges();

    // By hand: the same comment on every clip, one save.
    const double baseline = korvaneBenchFastest(kCommentBenchRuns, [&] {
        typed.append(QChar(u'a' + key++ % 26));
        for (const KXVideoClipRef& clip : clips)
            clip->setComment(typed);
        c->save();
    });
    std::printf("clips: %d, written by the HUD: %s; keystroke %.3f ms, by hand %.3f ms\n", kCommentBenchClips,
                written ? "yes" : "NO", measured * 1e3, baseline * 1e3);
    korvaneBenchGoal("one comment keystroke into 500 selected clips / hand-written loop and one save", measured / baseline,
                     "<=", 3.0, "x");
    KXMainActionServices::setOverrides({});
    return written ? 0 : 1;
}
