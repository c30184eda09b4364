#pragma once

#include "decoders/mxf/klv/KvnMXFPartition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One node of the header metadata as the dump walks it: a set (its properties as children), a
// property with a value, an array or batch (its items as children) or a reference (its target
// resolved to the set it names, when that set is in the same header metadata).
struct KvnMXFObject
{
    QString name;
    std::optional<QString> value;
    QList<std::shared_ptr<KvnMXFObject>> children;
    // 0 none, 1 strong, 2 weak, 4 global (a package by its UMID).
    int referenceType = 0;
    QByteArray target;
    const KvnMXFObject* link = nullptr;
    std::uint64_t position = 0;
    bool modified = false;

    // Sets only.
    bool isSet = false;
    KvnUL key;
    QByteArray instanceUID;
    QByteArray packageUID;
    // Properties only: the property's UL and raw value.
    KvnUL ul;
    QByteArray raw;

    const KvnMXFObject* child(const QString& childName) const;
};
using KvnMXFObjectRef = std::shared_ptr<KvnMXFObject>;

// The header metadata of one partition: the primer, then local sets with 2-byte tags and 2-byte
// lengths, every tag resolved through the primer.
class KvnMXFHeaderMetadata
{
public:
    // Nothing when the partition holds no header metadata (no HeaderByteCount or no primer).
    static std::optional<KvnMXFHeaderMetadata> read(KvnKLVReader& reader, const KvnMXFPartition& partition);

    const QList<KvnMXFObjectRef>& sets() const { return mSets; }
    // The sets that no other set holds through a strong reference, in file order.
    QList<const KvnMXFObject*> topLevelSets() const;
    const KvnMXFObject* setWithInstanceUID(const QByteArray& uid) const;
    const KvnMXFObject* packageWithUID(const QByteArray& umid) const;

private:
    void resolve();
    QList<KvnMXFObjectRef> mSets;
    QHash<std::uint16_t, KvnUL> mPrimer;
};

// The partition pack as an object of the dump ("ClosedCompleteHeader", "Footer" …), its fields
// as properties with their names (MajorVersion … EssenceContainers).
KvnMXFObjectRef kvnPartitionPackObject(const KvnMXFPartition& partition);
QString kvnPartitionPackName(const KvnMXFPartition& partition);
