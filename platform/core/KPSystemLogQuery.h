#pragma once

#include <QByteArrayList>
#include <QString>

// Reads the system log: the message texts of the entries with the given facility written after
// a moment (seconds since 1970), oldest first. Nothing where no journal can be read.
namespace KPSystemLogQuery {

QByteArrayList messagesWithFacility(const QString& facility, double afterSecondsSince1970);

} // namespace KPSystemLogQuery
