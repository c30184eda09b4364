/*
 * Sends a dictionary of parameters to a named local service, waits for the answer and turns it
 * back into a QVariantMap. send() reads the service name, has message() render the parameters as
 * texts, blocks on the connection, and hands the reply to result(), which decodes a dictionary or
 * logs an error. sendAll() runs the same steps for several requests over one connection. The name,
 * parameters and timeout share one mutex but are read under separate locks, so finish setting them
 * before sending. The free functions convert between QVariant and message values; the reply path
 * uses the decoding half.
 */
#include "utilities/ipc/XPCRequest.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"
#include "platform/ipc/KPXPCConnection.h"
#include "logging/KULogger.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>


QByteArray kuNumberTypeCode(const QVariant& number)
{
    // long shares the 64-bit codes with long long, even on platforms where it is 32 bits wide.
    switch (number.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
        return "c";
    case QMetaType::UChar:
        return "C";
    case QMetaType::Short:
        return "s";
    case QMetaType::UShort:
        return "S";
    case QMetaType::Int:
        return "i";
    case QMetaType::UInt:
        return "I";
    case QMetaType::Long:
    case QMetaType::LongLong:
        return "q";
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return "Q";
    case QMetaType::Float:
        return "f";
    case QMetaType::Double:
        return "d";
    default:
        return {};
    }
}

// Matches "i" and "q" but not "s" or "c"; a null pointer gives false. Short values therefore miss
// the integer branches of nsobject_to_xpc_object().
bool number_is_int64(const char* typeCode)
{
    return typeCode && (strcmp(typeCode, "i") == 0 || strcmp(typeCode, "q") == 0);
}

bool number_is_uint64(const char* typeCode)
{
    return typeCode && (strcmp(typeCode, "I") == 0 || strcmp(typeCode, "Q") == 0);
}

KPXPCObject nsobject_to_xpc_object(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return KPXPCObject::string(value.toString());
    if (kpIsNumber(value)) {
        const QByteArray code = kuNumberTypeCode(value);
        // Code "c" stands for char as well as bool, so this test comes first and keeps nothing but
        // zero or non-zero: a value of 65 with this code travels as true.
        if (code == "c")
            return KPXPCObject::boolean(value.toLongLong() != 0);
        if (number_is_int64(code.constData()))
            return KPXPCObject::int64(value.toLongLong());
        if (number_is_uint64(code.constData()))
            return KPXPCObject::uint64(value.toULongLong());
        // What is left here is short, unsigned short, unsigned char, float and double. A short 3
        // thus travels as the double 3.0.
        return KPXPCObject::real(value.toDouble());
    }
    if (value.typeId() == QMetaType::QDateTime) {
        // Whole seconds, truncated toward zero: -1.5 s gives -1.
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch();
        return KPXPCObject::date(ms / 1000);
    }
    if (value.typeId() == QMetaType::QByteArray)
        return KPXPCObject::data(value.toByteArray());
    // Lists, maps and invalid values end here; encode_dictionary_as_xpc_object() takes the None
    // object as its sign to skip the entry.
    return KPXPCObject();
}

void encode_dictionary_as_xpc_object(KPXPCObject& xpcDictionary, const QVariantMap& dictionary)
{
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const KPXPCObject converted = nsobject_to_xpc_object(it.value());
        // An entry that cannot be converted is left out and the rest still go in: {"a": 1, "list":
        // []} stores just "a". The target is not emptied first, so its other keys stay.
        if (!converted.isNone())
            xpcDictionary.setValue(it.key(), converted);
    }
}

QVariant xpc_object_to_nsobject(const KPXPCObject& object)
{
    using K = KPXPCObject::Kind;
    switch (object.kind()) {
    case K::String:
        // An empty text is rebuilt from "" so that the result is an empty but non-null QString,
        // and a caller testing isNull() does not take it for a missing value.
        return object.stringValue().isEmpty() ? QVariant(QString(QLatin1String(""))) : QVariant(object.stringValue());
    case K::Bool:
        return object.boolValue();
    case K::UInt64:
        return qulonglong(object.uint64Value());
    case K::Int64:
        // Integers come back in their 64-bit types whatever went in: an int 5 leaves as Int64 and
        // returns as a qlonglong, which matters to code that compares type ids.
        return qlonglong(object.int64Value());
    case K::Double:
        return object.doubleValue();
    case K::Date:
        // Seconds become milliseconds in UTC: 1 gives 1000 ms. Because the encoder dropped the
        // fraction, a date of 1900 ms makes the round trip as 1000 ms.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(double(object.dateValue()) * 1000.0)),
                                              QTimeZone::utc());
    case K::Data:
        return object.dataValue();
    default:
        return QVariant();
    }
}

QVariantMap decode_dictionary_from_xpc_object(const KPXPCObject& xpcDictionary)
{
    QVariantMap out;
    const auto entries = xpcDictionary.dictionaryEntries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QVariant v = xpc_object_to_nsobject(it.value());
        // Nested arrays and dictionaries decode to an invalid value and are dropped, so a key
        // missing from the result may still have been in the reply.
        if (v.isValid())
            out.insert(it.key(), v);
    }
    return out;
}

XPCRequest::XPCRequest(const QString& connectionName) : mConnectionName(connectionName) {}

QString XPCRequest::connectionName() const
{
    // The copy is made while the lock is held, so the caller keeps a stable value when another
    // thread sets a new one. The other accessors work the same way.
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnectionName;
}

void XPCRequest::setConnectionName(const QString& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mConnectionName = name;
}

QVariantMap XPCRequest::parameters() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mParameters;
}

void XPCRequest::setParameters(const QVariantMap& parameters)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mParameters = parameters;
}

int XPCRequest::timeout() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimeout;
}

void XPCRequest::setTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTimeout = milliseconds;
}

KPXPCObject XPCRequest::message() const
{
    KPXPCObject message = KPXPCObject::dictionary();
    // Works on a copy, so the mutex is free while the values are formatted. Each value becomes its
    // text (5 gives "5", 2.5 gives "2.5"), so lists are not dropped here as they would be by
    // encode_dictionary_as_xpc_object().
    const QVariantMap params = parameters();
    for (auto it = params.begin(); it != params.end(); ++it)
        message.setValue(it.key(), KPXPCObject::string(kpFormat("%@", it.value())));
    return message;
}

// The name is passed in rather than read again, so the log names the service that was called even
// if setConnectionName() ran in the meantime. A reply that is neither a dictionary nor an error
// gives nothing and logs nothing.
std::optional<QVariantMap> XPCRequest::result(const KPXPCObject& reply, const QString& name) const
{
    if (reply.kind() == KPXPCObject::Kind::Dictionary)
        return decode_dictionary_from_xpc_object(reply);
    if (reply.kind() == KPXPCObject::Kind::Error) {
        QVariantMap meta{{QStringLiteral("class"), className()},
                         {QStringLiteral("function"), QStringLiteral("-[XPCRequest send]")},
                         {QStringLiteral("pointer"), kpFormat("%p", static_cast<const void*>(this))}};
        const QString module = QStringLiteral("KorvaneUtilities");
        const QString tags = QStringLiteral("error");
        KULogger::logMessage(QStringLiteral("error calling metadata XPC service"), 0, tags, module, meta);
        // These two kinds of error add a second, more specific line; other kinds leave just the
        // general one above.
        if (reply.errorKind() == KPXPCObject::ErrorKind::ConnectionInterrupted)
            KULogger::logMessage(QStringLiteral("premature exit of service, maybe it crashed?"), 0, tags, module, meta);
        else if (reply.errorKind() == KPXPCObject::ErrorKind::ConnectionInvalid)
            KULogger::logMessage(kpFormat("connection is invalid, service %s not found", name), 0, tags, module, meta);
    }
    return std::nullopt;
}

std::optional<QVariantMap> XPCRequest::send() const
{
    const QString name = connectionName();
    return result(KPXPCConnection(name).sendMessageWithReplySync(message(), timeout()), name);
}

std::vector<std::optional<QVariantMap>> XPCRequest::sendAll(const std::vector<const XPCRequest*>& requests)
{
    std::vector<std::optional<QVariantMap>> results;
    results.reserve(requests.size());
    // Must come before the calls to front(), which is undefined on an empty vector.
    if (requests.empty())
        return results;
    const QString name = requests.front()->connectionName();
    const int timeout = requests.front()->timeout();
    // The first request sets the standard. One that differs sends the whole batch one by one: with
    // timeouts of 60000, 60000 and 5000, all three go through send().
    const bool together = std::all_of(requests.begin(), requests.end(), [&](const XPCRequest* request) {
        return request->connectionName() == name && request->timeout() == timeout;
    });
    if (!together) {
        for (const XPCRequest* request : requests)
            results.push_back(request->send());
        return results;
    }
    std::vector<KPXPCObject> messages;
    messages.reserve(requests.size());
    for (const XPCRequest* request : requests)
        messages.push_back(request->message());
    const std::vector<KPXPCObject> replies =
        KPXPCConnection(name).sendMessagesWithReplySync(messages, timeout);
    // Pairs replies with requests by position, so it relies on one reply per message, in the order
    // sent.
    for (size_t i = 0; i < requests.size(); ++i)
        results.push_back(requests[i]->result(replies[i], name));
    return results;
}
