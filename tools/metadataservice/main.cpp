// The metadata service: started on demand by the first request whose socket is missing, it
// answers requests until it has been idle for 30 seconds.
#include "platform/ipc/KPXPCConnection.h"
#include "tools/metadataservice/KVMetaDataService.h"
#include "utilities/ipc/XPCRequest.h"

#include <csignal>

namespace {
constexpr int kMetaServiceIdleMilliseconds = 30000;
}

int main()
{
    signal(SIGPIPE, SIG_IGN);
    const QByteArray idle = qgetenv("KORVANE_METADATA_SERVICE_IDLE_MS");
    KPXPCListener listener(METADATA_XPC_SERVICE, [](const KPXPCObject& message) {
        return KVMetaDataService::answer(message);
    });
    QString why;
    if (!listener.listen(&why)) {
        KVMetaDataService::log(QStringLiteral("not started: %1").arg(why));
        return 0;
    }
    listener.setIdleTimeout(idle.toInt() > 0 ? idle.toInt() : kMetaServiceIdleMilliseconds);
    listener.run();
    return 0;
}
