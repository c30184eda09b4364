#pragma once

#include "platform/ipc/KPXPCObject.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <vector>

// Local requests to named services, our stand-in for XPC: length-prefixed messages over a
// Unix-domain socket in a private folder ($XDG_RUNTIME_DIR/korvane/, mode 0700); a connection
// carries many requests, answered in the order they came (a client may write several before
// reading their replies), and a service that ends in order sends an empty message (the closing
// notice) on each open connection. Both ends check the peer's user with SO_PEERCRED.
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
    // program is in the tools folder is started first. The connection stays open for the calling
    // thread's next request to the service; one that the service has closed in order since (its
    // closing notice) is replaced by a new one, transparently. A service that ends without the
    // notice, or a request that times out, closes the connection and gives the error.
    KPXPCObject sendMessageWithReplySync(const KPXPCObject& message, int timeoutMs = 30000);
    // Several messages on one connection, written at once and answered in turn: one wait for the
    // service instead of one per message. Each reply is what sendMessageWithReplySync would give
    // for its message sent after its predecessor's reply: each waits at most the timeout from
    // that reply, and a message after a failed one goes on a new connection (the service started
    // again where it has ended).
    std::vector<KPXPCObject> sendMessagesWithReplySync(const std::vector<KPXPCObject>& messages,
                                                       int timeoutMs = 30000);

private:
    bool serviceNameIsValid() const;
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

    // Binds the socket (replacing a stale one); false when another live service holds it. The
    // service's lock file beside the socket is held until the listener retires, so that
    // instances started at the same moment never take each other's socket.
    bool listen(QString* errorText = nullptr);
    // With a limit above 0, run() returns once no connection has arrived or been served for
    // that long.
    void setIdleTimeout(int milliseconds);
    // Serves until stop() or the idle limit (no request in progress or arriving for that long,
    // open connections notwithstanding); each connection on a thread of its own (threads are kept
    // for later connections). On the way out it retires: unlinks the socket, accepts what is
    // already queued, closes the socket, then answers every accepted connection's request (the
    // first request of a new one included), sends each its closing notice and closes it before
    // it returns.
    void run();
    // Serves on a background thread.
    void start();
    void stop();

private:
    void serve(int fd);
    void serveOnThread(int fd);
    void startWorkerLocked();
    void workerLoop();
    void retire();

    int mLockFd = -1;
    int mIdleTimeoutMs = 0;
    bool mRetired = false;
    std::chrono::steady_clock::time_point mLastActivity;

    QString mServiceName;
    Handler mHandler;
    int mListenFd = -1;
    int mWakeFds[2] = {-1, -1};
    std::atomic<bool> mStopped{false};
    std::mutex mActiveMutex;
    std::condition_variable mActiveChanged;
    // Connections being served, and requests among them in progress.
    int mActive = 0;
    int mBusy = 0;
    // Worker threads, those of them waiting for a connection, and whether they are to end.
    int mWorkers = 0;
    int mIdle = 0;
    bool mWorkersQuit = false;
    std::thread mThread;
};
