#include "platform/ipc/KPXPCConnection.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/ipc/KPTask.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long long> gExpectedUid{-1};

// The user of the peer, as it was when the connection was made (it never changes after); -1
// when it cannot be told.
long long peerUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return (long long)cred.uid;
}

bool peerIsExpectedUser(int fd)
{
    return peerUser(fd) == (long long)KPXPC::expectedPeerUid();
}

bool fillAddress(const QString& path, sockaddr_un* addr)
{
    const QByteArray p = QFile::encodeName(path);
    if (size_t(p.size()) >= sizeof addr->sun_path)
        return false;
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, p.constData(), size_t(p.size()));
    return true;
}

// Waits until fd is ready for the events or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

// The socket's path without making its folder: a client only connects, and a missing folder
// means a missing service.
QString xpcExistingSocketPath(const QString& serviceName)
{
    return KPFolders::runtimeDirectory() + QStringLiteral("/korvane/") + serviceName;
}

enum class IoResult { Ok, Closed, TimedOut };

IoResult writeAll(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return IoResult::TimedOut;
            continue;
        }
        return IoResult::Closed;
    }
    return IoResult::Ok;
}

// Reads at least minimum and at most capacity bytes; *got says how many came. With blockFirst
// the first read waits in the call itself, as long as the socket's receive timeout (set to no
// more than the time left): one call where a reply is awaited, not a poll and two reads.
IoResult readAtLeast(int fd, char* data, size_t capacity, size_t minimum, size_t* got,
                     std::chrono::steady_clock::time_point deadline, bool blockFirst = false)
{
    size_t done = 0;
    while (done < minimum) {
        const ssize_t n = ::recv(fd, data + done, capacity - done, blockFirst ? 0 : MSG_DONTWAIT);
        blockFirst = false;
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n == 0)
            return IoResult::Closed;
        if (errno == EAGAIN || errno == EINTR) {
            if (!waitFor(fd, POLLIN, deadline))
                return IoResult::TimedOut;
            continue;
        }
        return IoResult::Closed;
    }
    if (got)
        *got = done;
    return IoResult::Ok;
}

// A message's frame: its length (4 bytes, most significant first) and its body, appended to out;
// several frames written at once reach the peer in one write.
void appendFrame(QByteArray* out, const QByteArray& body)
{
    const quint32 n = quint32(body.size());
    out->append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    out->append(body);
}

IoResult writeMessage(int fd, const QByteArray& body, std::chrono::steady_clock::time_point deadline)
{
    QByteArray message;
    message.reserve(body.size() + 4);
    appendFrame(&message, body);
    return writeAll(fd, message.constData(), size_t(message.size()), deadline);
}

quint32 frameLength(const QByteArray& bytes)
{
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.constData());
    return (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | header[3];
}

// Bytes received and not yet taken as a message: a peer may write several messages at once (a
// client its requests, a service a reply and its closing notice), and a read takes what has come.
bool inputHoldsMessage(const QByteArray& input)
{
    return input.size() >= 4 && quint64(input.size()) >= 4 + quint64(frameLength(input));
}

constexpr size_t kXPCReadChunk = 4096;

// The next message of the connection, from what has been received and what comes: the length and
// whatever follows it are taken in one call (a message written at once is mostly read at once),
// and a large body is read straight into place. A message of length 0 is a closing notice: the
// peer ends the connection in order. With blockFirst, a first read that has to wait does so in
// the call itself, as long as the socket's receive timeout (see readAtLeast).
IoResult readMessage(int fd, QByteArray* input, QByteArray* body,
                     std::chrono::steady_clock::time_point deadline, bool blockFirst = false)
{
    for (;;) {
        if (input->size() >= 4) {
            const quint32 n = frameLength(*input);
            if (n > KPXPC::kMaximumMessageSize)
                return IoResult::Closed;
            const qsizetype whole = qsizetype(n) + 4;
            if (input->size() >= whole) {
                if (input->size() == whole) {
                    *body = std::move(*input);
                    body->remove(0, 4);
                    input->clear();
                } else {
                    *body = input->mid(4, qsizetype(n));
                    input->remove(0, whole);
                }
                return IoResult::Ok;
            }
            const qsizetype have = input->size();
            if (size_t(whole - have) > kXPCReadChunk) {
                input->resize(whole);
                const size_t rest = size_t(whole - have);
                const IoResult r =
                    readAtLeast(fd, input->data() + have, rest, rest, nullptr, deadline, blockFirst);
                if (r != IoResult::Ok)
                    return r;
                blockFirst = false;
                continue;
            }
        }
        char chunk[kXPCReadChunk];
        size_t got = 0;
        const IoResult r = readAtLeast(fd, chunk, sizeof chunk, 1, &got, deadline, blockFirst);
        if (r != IoResult::Ok)
            return r;
        blockFirst = false;
        input->append(chunk, qsizetype(got));
    }
}

// The closing notice: an empty message. Real messages are never empty.
void sendClosingNotice(int fd)
{
    static const char kXPCClosingNotice[4] = {0, 0, 0, 0};
    ::send(fd, kXPCClosingNotice, sizeof kXPCClosingNotice, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Connections kept open between requests, one per service socket and client thread: a request
// costs a round trip, not a connection and a service thread. Closed when the thread ends.
constexpr size_t kXPCKeptConnectionsPerThread = 4;

struct KPXPCOpenConnection
{
    int fd = -1;
    // The service's user, told once (see peerUser), and the receive timeout last set.
    long long peer = -1;
    int receiveTimeoutMs = 0;
    // Bytes received beyond the replies taken.
    QByteArray input;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Sets the receive timeout where it differs from the last one set.
    void setReceiveTimeout(int milliseconds)
    {
        if (milliseconds == receiveTimeoutMs)
            return;
        timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) == 0)
            receiveTimeoutMs = milliseconds;
    }
};

struct KPXPCKeptConnections
{
    std::vector<std::pair<QByteArray, KPXPCOpenConnection>> connections;
    ~KPXPCKeptConnections()
    {
        for (auto& c : connections)
            c.second.close();
    }
    // The kept connection to the socket, taken out of the list; fd -1 when there is none.
    KPXPCOpenConnection take(const QByteArray& socketPath)
    {
        for (auto it = connections.begin(); it != connections.end(); ++it)
            if (it->first == socketPath) {
                const KPXPCOpenConnection c = it->second;
                connections.erase(it);
                return c;
            }
        return {};
    }
    void keep(const QByteArray& socketPath, const KPXPCOpenConnection& c)
    {
        if (connections.size() >= kXPCKeptConnectionsPerThread) {
            connections.front().second.close();
            connections.erase(connections.begin());
        }
        connections.emplace_back(socketPath, c);
    }
};

thread_local KPXPCKeptConnections tXPCKeptConnections;

} // namespace

namespace KPXPC {

QString socketFolder()
{
    const QString folder = KPFolders::runtimeDirectory() + QStringLiteral("/korvane");
    KPFolders::createDirectory(folder, 0700);
    chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

QString socketPath(const QString& serviceName)
{
    return socketFolder() + QLatin1Char('/') + serviceName;
}

QString toolsFolder()
{
    const QByteArray env = qgetenv("KORVANE_TOOLS_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QFileInfo(KPBundle::executableFolder() + QStringLiteral("/../libexec/korvane")).absoluteFilePath();
}

void setExpectedPeerUid(uid_t uid)
{
    gExpectedUid = (long long)uid;
}

uid_t expectedPeerUid()
{
    const long long v = gExpectedUid;
    return v < 0 ? geteuid() : uid_t(v);
}

} // namespace KPXPC

KPXPCConnection::KPXPCConnection(const QString& serviceName) : mServiceName(serviceName) {}

bool KPXPCConnection::serviceNameIsValid() const
{
    // A service name is a reverse-domain identifier, never a path.
    return !mServiceName.isEmpty() && !mServiceName.contains(QLatin1Char('/')) &&
           !mServiceName.startsWith(QLatin1Char('.'));
}

int KPXPCConnection::connectSocket(bool startIfMissing)
{
    if (!serviceNameIsValid())
        return -1;
    sockaddr_un addr;
    if (!fillAddress(xpcExistingSocketPath(mServiceName), &addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    const int code = errno;
    ::close(fd);
    if (!startIfMissing || (code != ENOENT && code != ECONNREFUSED))
        return -1;
    KPXPC::socketFolder();
    const QString program = KPXPC::toolsFolder() + QLatin1Char('/') + mServiceName;
    if (!QFileInfo(program).isExecutable() || !KPTask::spawnDetached(program, {}))
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        usleep(5000);
        const int again = connectSocket(false);
        if (again >= 0)
            return again;
    }
    return -1;
}

namespace {

// Whether the bytes are a closing notice or its beginning (an empty message's length).
bool xpcIsClosingNotice(const QByteArray& bytes)
{
    return bytes.size() <= 4 && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

} // namespace

KPXPCObject KPXPCConnection::sendMessageWithReplySync(const KPXPCObject& message, int timeoutMs)
{
    return std::move(sendMessagesWithReplySync({message}, timeoutMs).front());
}

std::vector<KPXPCObject> KPXPCConnection::sendMessagesWithReplySync(const std::vector<KPXPCObject>& messages,
                                                                    int timeoutMs)
{
    using Err = KPXPCObject::ErrorKind;
    const auto invalid = [this] {
        return KPXPCObject::error(Err::ConnectionInvalid, QStringLiteral("service %1 not found").arg(mServiceName));
    };
    const auto interrupted = [this] {
        return KPXPCObject::error(Err::ConnectionInterrupted,
                                  QStringLiteral("service %1 ended the connection").arg(mServiceName));
    };
    const auto timedOut = [this] {
        return KPXPCObject::error(Err::Timeout,
                                  QStringLiteral("service %1 did not answer").arg(mServiceName));
    };
    std::vector<KPXPCObject> replies(messages.size());
    if (!serviceNameIsValid()) {
        std::fill(replies.begin(), replies.end(), invalid());
        return replies;
    }
    const QByteArray socketPath = QFile::encodeName(xpcExistingSocketPath(mServiceName));
    std::vector<QByteArray> frames;
    frames.reserve(messages.size());
    for (const KPXPCObject& message : messages) {
        const QByteArray body = message.encode();
        QByteArray frame;
        frame.reserve(body.size() + 4);
        appendFrame(&frame, body);
        frames.push_back(std::move(frame));
    }
    KPXPCOpenConnection connection = tXPCKeptConnections.take(socketPath);
    bool reused = connection.fd >= 0;
    // The messages not yet answered are written at once and answered in turn, each within the
    // timeout from its predecessor's reply (as if each were sent when that came). A message
    // after a failed one goes on a new connection, as a request of its own would. One fresh
    // connection more for a message that a kept connection turns out not to have served (a
    // write the service never read, as when it has ended since, or its closing notice in place
    // of the reply).
    size_t next = 0;
    size_t askedAgain = messages.size();
    while (next < messages.size()) {
        if (connection.fd < 0) {
            connection = KPXPCOpenConnection{};
            connection.fd = connectSocket(true);
            if (connection.fd < 0) {
                replies[next++] = invalid();
                continue;
            }
            connection.peer = peerUser(connection.fd);
            reused = false;
        }
        // Checked on every request: the expected user may have changed since the connection was
        // made.
        if (connection.peer < 0 || connection.peer != (long long)KPXPC::expectedPeerUid()) {
            connection.close();
            replies[next++] = KPXPCObject::error(
                Err::ConnectionInvalid, QStringLiteral("service %1 runs as another user").arg(mServiceName));
            continue;
        }
        // The messages not yet answered, in one write.
        QByteArray batch;
        const QByteArray* out = &frames[next];
        if (next + 1 < frames.size()) {
            for (size_t i = next; i < frames.size(); ++i)
                batch.append(frames[i]);
            out = &batch;
        }
        auto waitStart = std::chrono::steady_clock::now();
        IoResult r = writeAll(connection.fd, out->constData(), size_t(out->size()),
                              waitStart + std::chrono::milliseconds(timeoutMs));
        if (r != IoResult::Ok) {
            connection.close();
            if (r == IoResult::Closed && reused && askedAgain != next) {
                askedAgain = next;
                continue;
            }
            replies[next++] = r == IoResult::TimedOut ? timedOut() : interrupted();
            continue;
        }
        bool damaged = false;
        while (next < messages.size()) {
            const auto deadline = waitStart + std::chrono::milliseconds(timeoutMs);
            // The timeout, or what is left of it when the write took a while.
            const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count();
            connection.setReceiveTimeout(int(std::max<qint64>(1, left >= qint64(timeoutMs) - 50 ? timeoutMs : left)));
            QByteArray replyBody;
            r = readMessage(connection.fd, &connection.input, &replyBody, deadline,
                            connection.receiveTimeoutMs > 0);
            if (r == IoResult::Ok && replyBody.isEmpty()) {
                // The closing notice in place of the reply: the message was not served.
                connection.close();
                if (askedAgain != next)
                    askedAgain = next;
                else
                    replies[next++] = interrupted();
                break;
            }
            if (r != IoResult::Ok) {
                connection.close();
                replies[next++] = r == IoResult::TimedOut ? timedOut() : interrupted();
                break;
            }
            KPXPCObject reply = KPXPCObject::decode(replyBody);
            if (reply.isNone()) {
                damaged = true;
                reply = KPXPCObject::error(Err::ConnectionInterrupted,
                                           QStringLiteral("service %1 sent a damaged reply").arg(mServiceName));
            }
            replies[next++] = std::move(reply);
            waitStart = std::chrono::steady_clock::now();
        }
        if (connection.fd < 0)
            continue;
        // Every reply has come. Bytes beyond them: a closing notice (or its beginning) follows,
        // or the stream is damaged and so is the last reply.
        if (!connection.input.isEmpty()) {
            if (!xpcIsClosingNotice(connection.input))
                replies.back() = interrupted();
            damaged = true;
        }
        if (damaged)
            connection.close();
        else
            tXPCKeptConnections.keep(socketPath, connection);
        connection = KPXPCOpenConnection{};
    }
    return replies;
}

KPXPCListener::KPXPCListener(const QString& serviceName, Handler handler)
    : mServiceName(serviceName), mHandler(std::move(handler))
{
}

KPXPCListener::~KPXPCListener()
{
    stop();
    if (mListenFd >= 0)
        ::close(mListenFd);
    if (mLockFd >= 0)
        ::close(mLockFd);
    for (int& w : mWakeFds)
        if (w >= 0)
            ::close(w);
}

namespace {

// A socket that accepts connections belongs to a live service.
bool xpcSocketIsLive(const sockaddr_un& addr)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0)
        ::close(probe);
    return live;
}

} // namespace

bool KPXPCListener::listen(QString* errorText)
{
    auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (mServiceName.isEmpty() || mServiceName.contains(QLatin1Char('/')) || mServiceName.startsWith(QLatin1Char('.')))
        return fail(QStringLiteral("invalid service name"));
    const QString path = KPXPC::socketPath(mServiceName);
    const QByteArray encodedPath = QFile::encodeName(path);
    sockaddr_un addr;
    if (!fillAddress(path, &addr))
        return fail(QStringLiteral("socket path too long"));
    if (xpcSocketIsLive(addr))
        return fail(QStringLiteral("service already running"));
    // Only the holder of the lock binds or unlinks the socket. A holder is either starting (its
    // socket goes live in a moment: this instance then ends at once) or retiring (it lets go in
    // a moment).
    mLockFd = ::open((encodedPath + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mLockFd < 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    const auto lockDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
        if (xpcSocketIsLive(addr) || std::chrono::steady_clock::now() > lockDeadline) {
            ::close(mLockFd);
            mLockFd = -1;
            return fail(QStringLiteral("service already running"));
        }
        usleep(5000);
    }
    if (xpcSocketIsLive(addr)) {
        ::close(mLockFd);
        mLockFd = -1;
        return fail(QStringLiteral("service already running"));
    }
    ::unlink(encodedPath.constData());
    mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListenFd < 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    const mode_t old = umask(0177);
    const int b = ::bind(mListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (b != 0 || ::listen(mListenFd, 64) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    // Workers wait for connections together: one that loses the race gets EAGAIN, not a block.
    fcntl(mListenFd, F_SETFL, fcntl(mListenFd, F_GETFL) | O_NONBLOCK);
    if (pipe2(mWakeFds, O_CLOEXEC) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    mLastActivity = std::chrono::steady_clock::now();
    return true;
}

void KPXPCListener::setIdleTimeout(int milliseconds)
{
    mIdleTimeoutMs = milliseconds;
}

void KPXPCListener::serve(int fd)
{
    if (!peerIsExpectedUser(fd)) {
        ::close(fd);
        return;
    }
    // Requests received and not yet answered: a client may write several at once, and they are
    // answered in turn.
    QByteArray input;
    for (bool first = true;; first = false) {
        // Between requests the connection waits for the next one or the listener's retirement; a
        // new connection's first request, and every request already received, is answered even
        // while the listener retires.
        if (!first && !inputHoldsMessage(input)) {
            pollfd waits[2] = {{fd, POLLIN, 0}, {mWakeFds[0], POLLIN, 0}};
            int r;
            do
                r = ::poll(waits, 2, -1);
            while (r < 0 && errno == EINTR);
            if (r < 0)
                break;
            if (waits[0].revents == 0) {
                sendClosingNotice(fd);
                break;
            }
        }
        QByteArray body;
        if (readMessage(fd, &input, &body, std::chrono::steady_clock::now() + std::chrono::seconds(30)) !=
            IoResult::Ok)
            break;
        const KPXPCObject message = KPXPCObject::decode(body);
        if (message.isNone())
            break;
        {
            std::lock_guard<std::mutex> lock(mActiveMutex);
            ++mBusy;
            mLastActivity = std::chrono::steady_clock::now();
        }
        const KPXPCObject reply = mHandler(message);
        {
            std::lock_guard<std::mutex> lock(mActiveMutex);
            --mBusy;
            mLastActivity = std::chrono::steady_clock::now();
        }
        // No reply: the connection closes without one, and the client gets the failure path.
        if (reply.isNone())
            break;
        // Each reply goes as soon as it is made, in one write.
        if (writeMessage(fd, reply.encode(), std::chrono::steady_clock::now() + std::chrono::seconds(30)) !=
            IoResult::Ok)
            break;
    }
    ::close(fd);
}

void KPXPCListener::serveOnThread(int fd)
{
    {
        std::lock_guard<std::mutex> lock(mActiveMutex);
        ++mActive;
        mLastActivity = std::chrono::steady_clock::now();
    }
    std::thread([this, fd] {
        serve(fd);
        std::lock_guard<std::mutex> lock(mActiveMutex);
        --mActive;
        mLastActivity = std::chrono::steady_clock::now();
        mActiveChanged.notify_all();
    }).detach();
}

namespace {

// Idle workers beyond this many end as soon as they have served; beyond one, after this long
// without a connection.
constexpr int kXPCMaximumIdleWorkers = 4;
constexpr int kXPCIdleWorkerMilliseconds = 5000;

} // namespace

void KPXPCListener::startWorkerLocked()
{
    ++mWorkers;
    ++mIdle;
    std::thread([this] { workerLoop(); }).detach();
}

// A worker waits for a connection itself and serves it; before it serves, it makes sure another
// worker waits, so that every connection still has a thread of its own. Workers stay for the
// next connection instead of a thread being made per request, and only one idle worker wakes for
// a connection (EPOLLEXCLUSIVE).
void KPXPCListener::workerLoop()
{
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    if (poller >= 0) {
        epoll_event listening{};
        listening.events = EPOLLIN | EPOLLEXCLUSIVE;
        listening.data.fd = mListenFd;
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = mWakeFds[0];
        epoll_ctl(poller, EPOLL_CTL_ADD, mListenFd, &listening);
        epoll_ctl(poller, EPOLL_CTL_ADD, mWakeFds[0], &wake);
    }
    for (;;) {
        int ready = 0;
        if (poller >= 0) {
            epoll_event events[2];
            ready = epoll_wait(poller, events, 2, kXPCIdleWorkerMilliseconds);
        } else {
            pollfd fds[2] = {{mListenFd, POLLIN, 0}, {mWakeFds[0], POLLIN, 0}};
            ready = ::poll(fds, 2, kXPCIdleWorkerMilliseconds);
        }
        {
            std::lock_guard<std::mutex> lock(mActiveMutex);
            if (mWorkersQuit || (ready == 0 && mIdle > 1))
                break;
        }
        if (ready <= 0)
            continue;
        const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mActiveMutex);
            --mIdle;
            ++mActive;
            mLastActivity = std::chrono::steady_clock::now();
            if (mIdle == 0 && !mWorkersQuit)
                startWorkerLocked();
        }
        serve(fd);
        std::lock_guard<std::mutex> lock(mActiveMutex);
        --mActive;
        ++mIdle;
        mLastActivity = std::chrono::steady_clock::now();
        mActiveChanged.notify_all();
        if (mIdle > kXPCMaximumIdleWorkers)
            break;
    }
    if (poller >= 0)
        ::close(poller);
    std::lock_guard<std::mutex> lock(mActiveMutex);
    --mIdle;
    --mWorkers;
    mActiveChanged.notify_all();
}

void KPXPCListener::run()
{
    {
        std::lock_guard<std::mutex> lock(mActiveMutex);
        if (!mRetired && mListenFd >= 0 && mWorkers == 0)
            startWorkerLocked();
    }
    while (!mStopped) {
        int waitMs = -1;
        if (mIdleTimeoutMs > 0) {
            std::lock_guard<std::mutex> lock(mActiveMutex);
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    mLastActivity)
                                  .count();
            if (mBusy == 0 && idle >= mIdleTimeoutMs)
                break;
            waitMs = mBusy == 0 ? int(mIdleTimeoutMs - idle) : mIdleTimeoutMs;
        }
        pollfd wake{mWakeFds[0], POLLIN, 0};
        const int r = ::poll(&wake, 1, waitMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (wake.revents & POLLIN))
            break;
    }
    retire();
}

void KPXPCListener::retire()
{
    {
        std::lock_guard<std::mutex> lock(mActiveMutex);
        if (mRetired)
            return;
        mRetired = true;
    }
    if (mListenFd >= 0) {
        // No new client finds the socket; those already queued are still answered.
        ::unlink(QFile::encodeName(KPXPC::socketPath(mServiceName)).constData());
        // The workers stop waiting (the wake pipe stays readable) and finish what they serve.
        {
            std::unique_lock<std::mutex> lock(mActiveMutex);
            mWorkersQuit = true;
        }
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(mWakeFds[1], &c, 1);
        {
            std::unique_lock<std::mutex> lock(mActiveMutex);
            mActiveChanged.wait(lock, [this] { return mWorkers == 0; });
        }
        for (;;) {
            const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && errno == EINTR)
                continue;
            if (fd < 0)
                break;
            serveOnThread(fd);
        }
        ::close(mListenFd);
        mListenFd = -1;
    }
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
    std::unique_lock<std::mutex> lock(mActiveMutex);
    mActiveChanged.wait(lock, [this] { return mActive == 0 && mWorkers == 0; });
}

void KPXPCListener::start()
{
    mThread = std::thread([this] { run(); });
}

void KPXPCListener::stop()
{
    if (mStopped.exchange(true))
        return;
    if (mWakeFds[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(mWakeFds[1], &c, 1);
    }
    if (mThread.joinable())
        mThread.join();
    retire();
}
