#pragma once

#include "platform/ipc/KPXPCObject.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <sys/types.h>
#include <thread>

// Local requests to named services, our stand-in for XPC: one length-prefixed message each way
// over a Unix-domain socket in a private folder ($XDG_RUNTIME_DIR/korvane/, mode 0700). Both ends
// check the peer's user with SO_PEERCRED.
namespace KPXPC {

QString socketFolder();
QString socketPath(const QString& serviceName);
// The folder whose programs are started on demand as services: $KORVANE_TOOLS_DIR, else
// libexec/korvane beside the program (build and install trees alike).
QString toolsFolder();

// The user a peer must run as; the process's own by default (tests point it elsewhere).
void setExpectedPeerUid(uid_t uid);
uid_t expectedPeerUid();

// Messages above this size are refused before any memory is reserved.
constexpr quint32 kMaximumMessageSize = 64u * 1024u * 1024u;

} // namespace KPXPC

class KPXPCConnection
{
public:
    explicit KPXPCConnection(const QString& serviceName);

    // Sends a dictionary and waits for the reply: a dictionary, or an error object
    // (ConnectionInvalid: no such service or a peer of another user; ConnectionInterrupted: the
    // service ended before answering; Timeout: no answer in time). A missing service whose
    // program is in the tools folder is started first.
    KPXPCObject sendMessageWithReplySync(const KPXPCObject& message, int timeoutMs = 30000);

private:
    int connectSocket(bool startIfMissing);
    QString mServiceName;
};

// The service side: accepts connections and answers each message with the handler's reply.
class KPXPCListener
{
public:
    using Handler = std::function<KPXPCObject(const KPXPCObject& message)>;

    KPXPCListener(const QString& serviceName, Handler handler);
    ~KPXPCListener();

    // Binds the socket (replacing a stale one); false when another live service holds it.
    bool listen(QString* errorText = nullptr);
    // Serves until stop(); each connection on a thread of its own.
    void run();
    // Serves on a background thread.
    void start();
    void stop();

private:
    void serve(int fd);

    QString mServiceName;
    Handler mHandler;
    int mListenFd = -1;
    int mWakeFds[2] = {-1, -1};
    std::atomic<bool> mStopped{false};
    std::mutex mActiveMutex;
    std::condition_variable mActiveChanged;
    int mActive = 0;
    std::thread mThread;
};
