/*
 * Delivers a log entry by one of two routes, chosen anew for each message. If the journal socket
 * is present, the entry is turned into separate NAME=value fields and sent in one call; if the
 * socket is absent or that call fails, the same entry is flattened to one text for syslog. The
 * presence of both sockets is cached and shared by all callers of the sending function. The
 * separate check for a running journal bypasses that cache and tries a real connection.
 */
#include "platform/core/KPSystemLog.h"

#include "platform/core/KPBundle.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/uio.h>
#include <syslog.h>
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <vector>

namespace KPSystemLog {

namespace {

// Names the entry fills in itself; an attribute that maps to one of these gets a prefix, so it
// cannot be confused with the entry's own field.
const char* const OwnFields[] = {"MESSAGE", "PRIORITY", FacilityField, "SYSLOG_IDENTIFIER"};

QByteArray identifier()
{
    // The static copy also keeps the bytes alive for openlog(), which stores the pointer it is
    // given rather than the text.
    static const QByteArray name = KPBundle::executableName().toUtf8();
    return name;
}

// A line feed becomes a backslash and "n", so a multi-line value such as a stack trace stays
// within the bracketed list.
QByteArray foldedValue(const QString& value)
{
    QByteArray out = value.toUtf8();
    out.replace('\n', "\\n");
    return out;
}

} // namespace

namespace {

const char JournalSocket[] = "/run/systemd/journal/socket";

bool socketExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool journalSocketExists()
{
    return socketExists(JournalSocket);
}

// Whether a log socket is there, looked at again once a second at most: a message is sent for
// every log line, and a missing path costs a slow lookup each time.
class KPSocketPresence
{
public:
    explicit KPSocketPresence(const char* path) : mPath(path) {}
    bool present()
    {
        const qint64 now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        qint64 checked = mChecked.load(std::memory_order_acquire);
        // Zero means that no look has been taken yet. Threads arriving together may each look,
        // which costs a repeated stat() and nothing else.
        if (checked == 0 || now - checked >= 1000) {
            mPresent.store(socketExists(mPath), std::memory_order_relaxed);
            // The result is stored before the time, with release order, so a thread that reads the
            // new time also sees the result belonging to it. A clock reading of 0 is stored as 1
            // to stay distinct from "not yet looked".
            mChecked.store(now == 0 ? 1 : now, std::memory_order_release);
        }
        return mPresent.load(std::memory_order_relaxed);
    }

private:
    const char* mPath;
    std::atomic<qint64> mChecked{0};
    std::atomic<bool> mPresent{false};
};

} // namespace

bool journalRuns()
{
    // A socket left behind by a journal that has stopped refuses the connection.
    if (!journalSocketExists())
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The size of the array includes the closing zero byte, so the copied path is terminated.
    std::memcpy(address.sun_path, JournalSocket, sizeof JournalSocket);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Works by UTF-16 unit: "stackTrace" becomes STACKTRACE, "2nd-try" becomes META_2ND_TRY and
// "message" becomes META_MESSAGE. Different attributes can end up with the same name, as "a-b" and
// "a_b" do.
QByteArray journalFieldName(const QString& attribute)
{
    QByteArray name;
    name.reserve(attribute.size());
    for (const QChar c : attribute) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            name.append(char(u - 'a' + 'A'));
        else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            name.append(char(u));
        else
            name.append('_');
    }
    // Tested on the converted name, so an attribute starting with a space or an accented letter is
    // caught as a leading "_".
    bool clash = name.isEmpty() || name.front() == '_' || (name.front() >= '0' && name.front() <= '9');
    for (const char* own : OwnFields)
        clash = clash || name == own;
    return clash ? QByteArrayLiteral("META_") + name : name;
}

// Values keep their line feeds here, since each field is passed with its length and needs no
// terminator.
QList<QByteArray> journalFields(const Entry& entry)
{
    QList<QByteArray> fields;
    fields.reserve(4 + entry.attributes.size());
    fields.append(QByteArrayLiteral("MESSAGE=") + entry.message.toUtf8());
    fields.append(QByteArrayLiteral("PRIORITY=") + QByteArray::number(entry.priority));
    fields.append(QByteArray(FacilityField) + '=' + entry.facility.toUtf8());
    fields.append(QByteArrayLiteral("SYSLOG_IDENTIFIER=") + identifier());
    for (const auto& [name, value] : entry.attributes)
        fields.append(journalFieldName(name) + '=' + value.toUtf8());
    return fields;
}

// An entry "Save failed" with facility "Doc" and class "Page" reads "Save failed [facility=Doc
// class=Page]".
QByteArray syslogMessage(const Entry& entry)
{
    QByteArray out = entry.message.toUtf8();
    out += " [facility=" + foldedValue(entry.facility);
    for (const auto& [name, value] : entry.attributes)
        out += ' ' + foldedValue(name) + '=' + foldedValue(value);
    out += ']';
    return out;
}

void send(const Entry& entry)
{
    static KPSocketPresence journal(JournalSocket);
    static KPSocketPresence syslogSocket(_PATH_LOG);
    if (journal.present()) {
        const QList<QByteArray> fields = journalFields(entry);
        std::vector<iovec> vectors;
        vectors.reserve(fields.size());
        // The vectors point into the byte arrays of the field list, which must stay alive and
        // unchanged until the send returns.
        for (const QByteArray& field : fields)
            vectors.push_back({const_cast<char*>(field.constData()), size_t(field.size())});
        if (sd_journal_sendv(vectors.data(), int(vectors.size())) >= 0) return;
    }
    // Without a syslog socket the C library would try to connect again for every message and
    // drop it.
    if (!syslogSocket.present())
        return;
    static std::once_flag opened;
    // Opened once for the process, however many threads log; LOG_NDELAY connects at once instead
    // of at the first message.
    std::call_once(opened, [] { openlog(identifier().constData(), LOG_PID | LOG_NDELAY, LOG_USER); });
    const QByteArray text = syslogMessage(entry);
    // The text goes in as an argument, so a percent sign in it is not read as a format. The mask
    // keeps the priority within 0 to 7 and out of the facility bits.
    syslog(LOG_USER | (entry.priority & LOG_PRIMASK), "%s", text.constData());
}

} // namespace KPSystemLog
