/*
 * Declares a filter built from other filters, together with the two small records it is made of: a
 * link between two filter keys and an export of an inner key under an outer name. The chain keeps
 * no separate list of filters; the links and exports own them through shared pointers. Build it by
 * linking filters in the order data should flow, exporting the parameters, and naming the input
 * and output filters. After that it is driven through ordinary filter keys, which pass to the
 * inner filters.
 */
#pragma once

#include "platform/core/KPKeyedArchiver.h"
#include "platform/image/KPFilter.h"

#include <QList>
#include <mutex>
#include <memory>

// The input-image and output-image keys of filters and chains.
extern const QString kKUFilterInputKey_inputImage;
extern const QString kKUFilterOutputKey_outputImage;

// The value of a key of one filter becomes the value of a key of another.
class KUFilterConnection : public KPObject, public KPCoding
{
    KP_OBJECT(KUFilterConnection)
public:
    // Leaves both filters null until decoding or the setters fill them. The chain follows these
    // pointers without a test, so complete a link before adding it.
    KUFilterConnection() = default;
    KUFilterConnection(std::shared_ptr<KPFilter> sourceFilter, const QString& sourceKey,
                       std::shared_ptr<KPFilter> targetFilter, const QString& targetKey);
    static std::shared_ptr<KUFilterConnection> connectionFromFilter(std::shared_ptr<KPFilter> sourceFilter,
                                                                    const QString& sourceKey,
                                                                    std::shared_ptr<KPFilter> targetFilter,
                                                                    const QString& targetKey);

    std::shared_ptr<KPFilter> sourceFilter() const { return mSourceFilter; }
    std::shared_ptr<KPFilter> targetFilter() const { return mTargetFilter; }
    QString sourceKey() const { return mSourceKey; }
    QString targetKey() const { return mTargetKey; }
    // The setters take no lock, and the chain holds links by pointer, so a change shows in every
    // chain that holds this one. Changing a filter also changes the hash, so do not do it while
    // the link sits in a hashed container.
    void setSourceFilter(std::shared_ptr<KPFilter> filter) { mSourceFilter = std::move(filter); }
    void setTargetFilter(std::shared_ptr<KPFilter> filter) { mTargetFilter = std::move(filter); }
    void setSourceKey(const QString& key) { mSourceKey = key; }
    void setTargetKey(const QString& key) { mTargetKey = key; }

    // Same filter objects and equal keys.
    bool isEqual(const KPObject* other) const;
    // Built from the two filters alone, so changing a key leaves it as it was.
    size_t hash() const;
    QString description() const override;

    // The object's own class name comes first, followed by its ancestor.
    QStringList archiveClassNames() const override { return {className(), QStringLiteral("NSObject")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

private:
    std::shared_ptr<KPFilter> mSourceFilter;
    std::shared_ptr<KPFilter> mTargetFilter;
    QString mSourceKey;
    QString mTargetKey;
};

// A key of the chain (external) standing for a key of one of its filters (internal).
class KUFilterKeyExportConnection : public KPObject, public KPCoding
{
    KP_OBJECT(KUFilterKeyExportConnection)
public:
    // The filter stays null until it is decoded or set, and the chain's key access, defaults and
    // attributes all dereference it.
    KUFilterKeyExportConnection() = default;
    KUFilterKeyExportConnection(std::shared_ptr<KPFilter> filter, const QString& internalKey, const QString& externalKey);
    static std::shared_ptr<KUFilterKeyExportConnection> exportConnectionFromFilter(std::shared_ptr<KPFilter> filter,
                                                                                   const QString& internalKey,
                                                                                   const QString& externalKey);

    std::shared_ptr<KPFilter> exportingFilter() const { return mFilter; }
    QString internalKey() const { return mInternalKey; }
    QString externalKey() const { return mExternalKey; }
    // Redirects the chain's outer key to another filter at once, because the export is looked up
    // again on each access.
    void setExportingFilter(std::shared_ptr<KPFilter> filter) { mFilter = std::move(filter); }
    void setInternalKey(const QString& key) { mInternalKey = key; }
    void setExternalKey(const QString& key) { mExternalKey = key; }

    bool isEqual(const KPObject* other) const;
    size_t hash() const;
    QString description() const override;

    QStringList archiveClassNames() const override { return {className(), QStringLiteral("NSObject")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

private:
    std::shared_ptr<KPFilter> mFilter;
    QString mInternalKey;
    QString mExternalKey;
};

using KUFilterConnectionList = QList<std::shared_ptr<KUFilterConnection>>;
using KUFilterExportList = QList<std::shared_ptr<KUFilterKeyExportConnection>>;

// A graph of filters offered as one filter: connections applied in order when the output is
// asked for, exported keys as the chain's parameters, one output export.
class KUFilterChainWrapper : public KPFilter
{
public:
    // Passes the base class the same name that staticClassName returns; keep the two in step.
    KUFilterChainWrapper();
    static QString staticClassName() { return QStringLiteral("KUFilterChainWrapper"); }

    KUFilterConnectionList filterConnections() const;
    // Takes the list as it stands, so its order becomes the order in which values are passed on.
    void setFilterConnections(const KUFilterConnectionList& connections);
    KUFilterExportList filterExportConnections() const;
    void setFilterExportConnections(const KUFilterExportList& exports);
    std::shared_ptr<KUFilterKeyExportConnection> outputConnection() const;
    // A null pointer is allowed and leaves the chain without an output image.
    void setOutputConnection(std::shared_ptr<KUFilterKeyExportConnection> connection);

    // Null arguments raise the invalid-argument exception "the parameters must not be nil".
    void connectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                       const std::shared_ptr<KPFilter>& target, const QString& targetKey);
    // An external name already taken is ignored, except the output image key, which replaces the
    // current output.
    void exportKey(const QString& internalKey, const std::shared_ptr<KPFilter>& filter, const QString& externalName);
    void exportKeys(const QStringList& keys, const std::shared_ptr<KPFilter>& filter);
    // Still needs exportInputImageKeyForFilter and exportOutputImageKeyForFilter afterwards to
    // open the two ends of the chain.
    void concatenateFiltersFromArray(const QList<std::shared_ptr<KPFilter>>& filters);
    void insertFilter(const std::shared_ptr<KPFilter>& filter, const std::shared_ptr<KPFilter>& afterFilter);
    void exportInputImageKeyForFilter(const std::shared_ptr<KPFilter>& filter);
    void exportOutputImageKeyForFilter(const std::shared_ptr<KPFilter>& filter);
    // The exports of that external key, in order; empty when there is none.
    KUFilterExportList exportedConnectionForExternalKey(const QString& key) const;

    QStringList inputKeys() const override;
    QStringList inputParameterKeys() const;
    // Fixed, so the key is reported even while no output export is set.
    QStringList outputKeys() const override { return {kKUFilterOutputKey_outputImage}; }
    QVariantMap customAttributes() const override;
    void setDefaults() override;
    std::shared_ptr<KPImage> outputImage() const override;
    QVariant valueForUndefinedKey(const QString& key) const override;
    void setValueForUndefinedKey(const QVariant& value, const QString& key) override;
    // Copying a chain shares it.
    std::shared_ptr<KUFilterChainWrapper> copy() { return std::static_pointer_cast<KUFilterChainWrapper>(shared_from_this()); }
    QString description() const override;

    QStringList archiveClassNames() const override { return {className(), QStringLiteral("KPFilter")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

private:
    // Guards the three members below, not the objects they point to. It is not recursive: code
    // holding it must not call the accessors, which lock it again.
    mutable std::mutex mMutex; // the atomic accessors
    // List order is the order of evaluation, and each link keeps both of its filters alive.
    KUFilterConnectionList mConnections;
    // Holds the parameters; exportKey sends the output image key to mOutput instead.
    KUFilterExportList mExports;
    // Null until an output is exported, set or decoded.
    std::shared_ptr<KUFilterKeyExportConnection> mOutput;
};
