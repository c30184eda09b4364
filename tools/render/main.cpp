#include "decoders/arriraw/rendering/KRArriRawFrameSource.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "decoders/mxf/rendering/KRC300FrameSource.h"
#include "tools/render/KVRCommandLineRenderer.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    kvRegisterCinemaDNGFrameSource();
    kvRegisterArriRawFrameSource();
    kvRegisterC300FrameSource();
    // SIGTERM and SIGINT (the job engine's abort) are taken by one thread, which cancels the
    // rendering; every other thread inherits the blocked mask.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    std::thread([termination] {
        for (;;) {
            int signal = 0;
            if (sigwait(&termination, &signal) == 0)
                KVRCommandLineRenderer::cancelRunningRenderer();
        }
    }).detach();
    return KURunApplicationWithDelegateClass(QStringLiteral("KVRCommandLineRenderer"), argc, argv);
}
