#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The system log: entries go to systemd's journal with one field per attribute; where no
// journal runs they go to syslog with the attributes folded into the message text.
namespace KPSystemLog {

// Syslog severities.
enum Priority {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6,
    Debug = 7
};

using Attributes = QList<QPair<QString, QString>>;

// The journal field that holds an entry's facility, the key the crash reporter queries by.
inline constexpr const char* FacilityField = "FACILITY";

struct Entry
{
    int priority = Error;
    QString facility;
    QString message;
    // Attribute names as the caller knows them ("class", "stackTrace"); each becomes a field.
    Attributes attributes;
};

// True when a journal listens on its socket, so that entries reach it.
bool journalRuns();

// Writes one entry to the journal, else to syslog. Failures of the log are not reported.
void send(const Entry& entry);

// The journal field name of an attribute: upper case, every character outside A-Z and 0-9
// turned into "_", prefixed with "META_" where it would start with a digit or "_" or clash with
// a field the entry sets itself.
QByteArray journalFieldName(const QString& attribute);
// Every "NAME=value" field that send() passes to the journal for the entry.
QList<QByteArray> journalFields(const Entry& entry);
// The message that send() passes to syslog where no journal runs: the text, then
// " [facility=… name=value …]" with the attributes in their order.
QByteArray syslogMessage(const Entry& entry);

} // namespace KPSystemLog
