// Answers every request with its own message plus a "reply" entry; "sleep" makes it hang,
// "exit" makes it end without answering, "pid" adds its process id.
#include "platform/ipc/KPXPCConnection.h"

#include <QThread>
#include <cstdlib>
#include <csignal>
#include <thread>
#include <unistd.h>

int main()
{
    signal(SIGPIPE, SIG_IGN);
    KPXPCListener* listener = nullptr;
    listener = new KPXPCListener(QStringLiteral("com.korvane.test.EchoService"), [](const KPXPCObject& message) {
        const QString action = message.valueForKey(QStringLiteral("action")).stringValue();
        if (action == QLatin1String("sleep"))
            QThread::sleep(3600);
        if (action == QLatin1String("exit"))
            std::_Exit(0);
        KPXPCObject reply = message;
        if (action == QLatin1String("pid"))
            reply.setValue(QStringLiteral("pid"), KPXPCObject::int64(getpid()));
        reply.setValue(QStringLiteral("reply"), KPXPCObject::string(QStringLiteral("echo")));
        return reply;
    });
    // A test service never outlives its tests for long.
    std::thread([] {
        QThread::sleep(60);
        std::_Exit(0);
    }).detach();
    if (!listener->listen())
        return 1;
    listener->run();
    return 0;
}
