// The render side of the media operations against hand-written code in the same run: a render
// item's chain on a UHD frame, the bundles of 1,000 render tasks and a dragged custom width.
#include "bench/media/KXRenderBench.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The library, user defaults and bundles go to a folder of the run, never the user's.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-render-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        return 1;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"})
        setenv(name, home.constData(), 1);
    QCoreApplication app(argc, argv);
    kxDeclareRenderBenchColorProvider();
    bool ok = kxRenderBundleBenches();
    ok &= kxRenderChainBench();
    QDir(QString::fromUtf8(home)).removeRecursively();
    return ok ? 0 : 1;
}
