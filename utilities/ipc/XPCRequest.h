#pragma once

#include "platform/core/KPObject.h"
#include "platform/ipc/KPXPCObject.h"

#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>
#include <vector>

// The number type codes of values: "c" char and boolean, "i" int, "q" 64-bit, "s" short,
// "I"/"Q"/"S"/"C" their unsigned kinds, "f" float, "d" double; empty for a non-number.
QByteArray kuNumberTypeCode(const QVariant& number);

bool number_is_int64(const char* typeCode);
bool number_is_uint64(const char* typeCode);
// A value as a message value: strings, numbers by their type code, dates as whole seconds
// since 1970 (truncated toward zero) and data. Any other kind gives a None object.
KPXPCObject nsobject_to_xpc_object(const QVariant& value);
// Stores every convertible entry of a dictionary in a message dictionary.
void encode_dictionary_as_xpc_object(KPXPCObject& xpcDictionary, const QVariantMap& dictionary);
// A message value as a value; kinds outside the table give an invalid QVariant.
QVariant xpc_object_to_nsobject(const KPXPCObject& object);
QVariantMap decode_dictionary_from_xpc_object(const KPXPCObject& xpcDictionary);

inline const QString METADATA_XPC_SERVICE = QStringLiteral("com.korvane.KVMetaDataService");

// One synchronous request to a named local service; parameters travel as their "%@" texts.
class XPCRequest : public KPObject
{
    KP_OBJECT(XPCRequest)
public:
    explicit XPCRequest(const QString& connectionName);

    QString connectionName() const;
    void setConnectionName(const QString& name);
    QVariantMap parameters() const;
    void setParameters(const QVariantMap& parameters);
    // How long send() waits for the reply, in milliseconds.
    int timeout() const;
    void setTimeout(int milliseconds);

    // The reply dictionary, or nothing when the service could not be reached or failed.
    std::optional<QVariantMap> send() const;
    // Several requests at once, each result as its send() would give it (failures logged the
    // same way): requests to one service with one timeout travel together on one connection and
    // are answered in turn, the others are sent one after the other.
    static std::vector<std::optional<QVariantMap>> sendAll(const std::vector<const XPCRequest*>& requests);

private:
    KPXPCObject message() const;
    std::optional<QVariantMap> result(const KPXPCObject& reply, const QString& name) const;

    mutable std::mutex mMutex;
    QString mConnectionName;
    QVariantMap mParameters;
    int mTimeout = 60000;
};
