/*
 * Walks the local journal forward from a given moment, narrowed by a match on the facility field,
 * and copies out the message texts.
 */
#include "platform/core/KPSystemLogQuery.h"

#include <systemd/sd-journal.h>

namespace KPSystemLogQuery {

QByteArrayList messagesWithFacility(const QString& facility, double afterSecondsSince1970)
{
    QByteArrayList out;
    sd_journal* journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_CURRENT_USER) < 0)
        return out;
    const QByteArray match = "FACILITY=" + facility.toUtf8();
    sd_journal_add_match(journal, match.constData(), size_t(match.size()));
    // The journal counts in microseconds, so 1.5 seconds becomes 1500000.
    const uint64_t after = afterSecondsSince1970 <= 0 ? 0 : uint64_t(afterSecondsSince1970 * 1e6);
    sd_journal_seek_realtime_usec(journal, after);
    while (sd_journal_next(journal) > 0) {
        uint64_t when = 0;
        // Seeking may land on an entry written exactly at the moment, which must be left out.
        if (sd_journal_get_realtime_usec(journal, &when) < 0 || when <= after)
            continue;
        const void* data = nullptr;
        size_t length = 0;
        // The data comes back as "MESSAGE=text"; the first 8 bytes are the field name and equals
        // sign.
        if (sd_journal_get_data(journal, "MESSAGE", &data, &length) < 0 || length < 8)
            continue;
        out.append(QByteArray(static_cast<const char*>(data) + 8, qsizetype(length - 8)));
    }
    sd_journal_close(journal);
    return out;
}

} // namespace KPSystemLogQuery
