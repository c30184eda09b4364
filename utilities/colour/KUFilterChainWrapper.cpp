/*
 * Presents a graph of image filters as one filter whose parameters are keys borrowed from the
 * filters inside it. Links carry a value from one filter to the next, exports map an outside key
 * to an inside one, and a separate output export names the filter that delivers the image. Nothing
 * flows when links are added: reading the output image pushes values along the links in list order
 * and then asks the output filter. The chain's mutex guards its lists, while the filters and link
 * objects are shared by pointer and used outside it. Links, exports and the chain can be archived,
 * and decoding makes sure the filter classes are known first.
 */
#include "utilities/colour/KUFilterChainWrapper.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPImage.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QSet>
#include <functional>

const QString kKUFilterInputKey_inputImage = QStringLiteral("inputImage");
const QString kKUFilterOutputKey_outputImage = QStringLiteral("outputImage");

KP_REGISTER_CLASS(KUFilterConnection, KPObject);
KP_REGISTER_CLASS(KUFilterKeyExportConnection, KPObject);
KP_REGISTER_CLASS(KUFilterChainWrapper, KPFilter);

namespace {

// Callers go on to dereference the pointers they have just tested, so this has to leave by
// exception and must not come back.
[[noreturn]] void filterChainRaiseNilParameters()
{
    KPException::raise(KPInvalidArgumentException, QStringLiteral("the parameters must not be nil"));
}

QString filterChainClassNameOf(const std::shared_ptr<KPFilter>& filter)
{
    return filter ? filter->className() : QStringLiteral("(null)");
}

// Before the filters of a connection or an export are decoded, the factory makes one filter of
// every class name that the process does not know, so that it loads the image unit defining it.
void filterChainPrepareClasses(const KPKeyedUnarchiver& coder)
{
    // An archive without this entry gives an empty list, so the loop is skipped and decoding
    // carries on.
    const QVariantList names = coder.decodeObjectForKey(QStringLiteral("filterClassNames")).toList();
    for (const auto& name : names) {
        const QString className = name.toString();
        // The returned filter is dropped because the call is made for its side effect: the first
        // use of the factory builds the singleton, and that loads the plug-ins.
        if (!className.isEmpty() && !KPClassRegistry::shared().classExists(className))
            KUFilterFactory::filterWithName(className);
    }
}

// May come back empty; both initWithCoder callers test for that and refuse the archive.
std::shared_ptr<KPFilter> filterChainDecodeFilter(const KPKeyedUnarchiver& coder, const QString& key)
{
    return kpObjectFromValue<KPFilter>(coder.decodeObjectForKey(key));
}

// A set kept as a list so that first-seen order survives. A link between two filters of the same
// class therefore writes that class name once, and names A, B, A give A, B.
QVariantList filterChainClassNameSet(const QStringList& names)
{
    QVariantList set;
    for (const auto& name : names)
        if (!set.contains(name))
            set << name;
    return set;
}

} // namespace

// Connection

KUFilterConnection::KUFilterConnection(std::shared_ptr<KPFilter> sourceFilter, const QString& sourceKey,
                                       std::shared_ptr<KPFilter> targetFilter, const QString& targetKey)
    : mSourceFilter(std::move(sourceFilter)), mTargetFilter(std::move(targetFilter)), mSourceKey(sourceKey),
      mTargetKey(targetKey)
{
}

std::shared_ptr<KUFilterConnection> KUFilterConnection::connectionFromFilter(std::shared_ptr<KPFilter> sourceFilter,
                                                                             const QString& sourceKey,
                                                                             std::shared_ptr<KPFilter> targetFilter,
                                                                             const QString& targetKey)
{
    return std::make_shared<KUFilterConnection>(std::move(sourceFilter), sourceKey, std::move(targetFilter), targetKey);
}

// Filters are compared by pointer, not by class or settings, so links between two separately made
// but identical filters are unequal.
bool KUFilterConnection::isEqual(const KPObject* other) const
{
    if (other == this)
        return true;
    const auto* connection = dynamic_cast<const KUFilterConnection*>(other);
    return connection && connection->mSourceFilter == mSourceFilter && connection->mTargetFilter == mTargetFilter
           && connection->mSourceKey == mSourceKey && connection->mTargetKey == mTargetKey;
}

size_t KUFilterConnection::hash() const
{
    // The keys are left out, which keeps equal links on equal hashes but lets unequal ones
    // collide. XOR ignores direction too: A to B and B to A hash alike, and isEqual tells them
    // apart.
    return std::hash<const void*>()(mSourceFilter.get()) ^ std::hash<const void*>()(mTargetFilter.get());
}

QString KUFilterConnection::description() const
{
    // The call to arg binds to the literal alone and fills its four places in one pass, so a
    // percent sign in a key or class name is not taken for a placeholder.
    return QString::asprintf("%p <", static_cast<const void*>(this)) + className()
           + QStringLiteral("> - sourceKey: %1 sourceFilter: %2, targetKey: %3 targetFilter: %4")
                 .arg(mSourceKey, filterChainClassNameOf(mSourceFilter), mTargetKey, filterChainClassNameOf(mTargetFilter));
}

// The entry names are the archive format and must match those read in initWithCoder. The class
// names travel beside the filters so that the reader can get those classes loaded before it
// touches the filter objects.
void KUFilterConnection::encodeWithCoder(KPKeyedArchiver& coder) const
{
    coder.encodeObject(filterChainClassNameSet({filterChainClassNameOf(mSourceFilter), filterChainClassNameOf(mTargetFilter)}),
                       QStringLiteral("filterClassNames"));
    coder.encodeObject(kpObjectValue(mSourceFilter), QStringLiteral("sourceFilter"));
    coder.encodeObject(mSourceKey, QStringLiteral("sourceKey"));
    coder.encodeObject(kpObjectValue(mTargetFilter), QStringLiteral("targetFilter"));
    coder.encodeObject(mTargetKey, QStringLiteral("targetKey"));
}

// Class preparation has to come first, since the filters decoded after it may belong to plug-ins
// that are not loaded yet. A missing filter or an empty key makes the result false, and the chain
// that is decoding this link then fails as a whole.
bool KUFilterConnection::initWithCoder(const KPKeyedUnarchiver& coder)
{
    filterChainPrepareClasses(coder);
    mSourceFilter = filterChainDecodeFilter(coder, QStringLiteral("sourceFilter"));
    mSourceKey = coder.decodeObjectForKey(QStringLiteral("sourceKey")).toString();
    mTargetFilter = filterChainDecodeFilter(coder, QStringLiteral("targetFilter"));
    mTargetKey = coder.decodeObjectForKey(QStringLiteral("targetKey")).toString();
    return mSourceFilter && mTargetFilter && !mSourceKey.isEmpty() && !mTargetKey.isEmpty();
}

// Export

KUFilterKeyExportConnection::KUFilterKeyExportConnection(std::shared_ptr<KPFilter> filter, const QString& internalKey,
                                                         const QString& externalKey)
    : mFilter(std::move(filter)), mInternalKey(internalKey), mExternalKey(externalKey)
{
}

std::shared_ptr<KUFilterKeyExportConnection> KUFilterKeyExportConnection::exportConnectionFromFilter(
    std::shared_ptr<KPFilter> filter, const QString& internalKey, const QString& externalKey)
{
    return std::make_shared<KUFilterKeyExportConnection>(std::move(filter), internalKey, externalKey);
}

// The external key counts as well, so one filter key exported under two names gives two unequal
// exports.
bool KUFilterKeyExportConnection::isEqual(const KPObject* other) const
{
    if (other == this)
        return true;
    const auto* connection = dynamic_cast<const KUFilterKeyExportConnection*>(other);
    return connection && connection->mFilter == mFilter && connection->mInternalKey == mInternalKey
           && connection->mExternalKey == mExternalKey;
}

size_t KUFilterKeyExportConnection::hash() const
{
    // The external key is not mixed in; two exports of the same inner key under different names
    // share a hash and are separated by isEqual.
    return std::hash<const void*>()(mFilter.get()) ^ qHash(mInternalKey);
}

QString KUFilterKeyExportConnection::description() const
{
    return QString::asprintf("%p <", static_cast<const void*>(this)) + className()
           + QStringLiteral("> - internalKey: %1 externalKey: %2, filter: %3")
                 .arg(mInternalKey, mExternalKey, filterChainClassNameOf(mFilter));
}

void KUFilterKeyExportConnection::encodeWithCoder(KPKeyedArchiver& coder) const
{
    coder.encodeObject(filterChainClassNameSet({filterChainClassNameOf(mFilter)}), QStringLiteral("filterClassNames"));
    coder.encodeObject(kpObjectValue(mFilter), QStringLiteral("exportingFilter"));
    coder.encodeObject(mInternalKey, QStringLiteral("internalKey"));
    coder.encodeObject(mExternalKey, QStringLiteral("externalKey"));
}

// Follows the same order as the link's decoder: classes first, then the filter, then the keys,
// with false for anything absent or empty.
bool KUFilterKeyExportConnection::initWithCoder(const KPKeyedUnarchiver& coder)
{
    filterChainPrepareClasses(coder);
    mFilter = filterChainDecodeFilter(coder, QStringLiteral("exportingFilter"));
    mInternalKey = coder.decodeObjectForKey(QStringLiteral("internalKey")).toString();
    mExternalKey = coder.decodeObjectForKey(QStringLiteral("externalKey")).toString();
    return mFilter && !mInternalKey.isEmpty() && !mExternalKey.isEmpty();
}

// Chain

KUFilterChainWrapper::KUFilterChainWrapper() : KPFilter(QStringLiteral("KUFilterChainWrapper")) {}

// Returns a copy made under the lock. Callers loop over that snapshot without holding the mutex,
// so a filter they call may use this chain again. The copy shares its link objects with the chain.
KUFilterConnectionList KUFilterChainWrapper::filterConnections() const
{
    std::lock_guard lock(mMutex);
    return mConnections;
}

void KUFilterChainWrapper::setFilterConnections(const KUFilterConnectionList& connections)
{
    std::lock_guard lock(mMutex);
    mConnections = connections;
}

KUFilterExportList KUFilterChainWrapper::filterExportConnections() const
{
    std::lock_guard lock(mMutex);
    return mExports;
}

// Replaces the list as given, without the duplicate check or the diversion of the output key that
// exportKey performs.
void KUFilterChainWrapper::setFilterExportConnections(const KUFilterExportList& exports)
{
    std::lock_guard lock(mMutex);
    mExports = exports;
}

std::shared_ptr<KUFilterKeyExportConnection> KUFilterChainWrapper::outputConnection() const
{
    std::lock_guard lock(mMutex);
    return mOutput;
}

void KUFilterChainWrapper::setOutputConnection(std::shared_ptr<KUFilterKeyExportConnection> connection)
{
    std::lock_guard lock(mMutex);
    mOutput = std::move(connection);
}

// Appends at the end, and the position matters because outputImage applies links in list order.
// For A to B to C, add A to B first; otherwise B is read for C before it has received A's value in
// that pass.
void KUFilterChainWrapper::connectObject(const std::shared_ptr<KPFilter>& source, const QString& sourceKey,
                                         const std::shared_ptr<KPFilter>& target, const QString& targetKey)
{
    // isNull differs from isEmpty: a default-constructed QString raises here, while an empty but
    // non-null string passes.
    if (!source || !target || sourceKey.isNull() || targetKey.isNull())
        filterChainRaiseNilParameters();
    std::lock_guard lock(mMutex);
    mConnections << KUFilterConnection::connectionFromFilter(source, sourceKey, target, targetKey);
}

void KUFilterChainWrapper::exportKey(const QString& internalKey, const std::shared_ptr<KPFilter>& filter,
                                     const QString& externalName)
{
    if (internalKey.isNull() || !filter || externalName.isNull())
        filterChainRaiseNilParameters();
    auto connection = KUFilterKeyExportConnection::exportConnectionFromFilter(filter, internalKey, externalName);
    // Held across both the search and the append, so two threads exporting the same name cannot
    // both find it free.
    std::lock_guard lock(mMutex);
    // The first export of a name wins and a later one is dropped silently. If two filters both
    // export "inputRadius", the chain's key drives the one added first.
    for (const auto& existing : mExports)
        if (existing->externalKey() == externalName)
            return;
    // The output is kept apart from the parameters, and here the latest call replaces the earlier
    // one, the opposite of the rule for other names.
    if (externalName == kKUFilterOutputKey_outputImage)
        mOutput = connection;
    else
        mExports << connection;
}

void KUFilterChainWrapper::exportKeys(const QStringList& keys, const std::shared_ptr<KPFilter>& filter)
{
    // Tested here as well as in exportKey, because with an empty key list the loop would never
    // reach that check.
    if (!filter)
        filterChainRaiseNilParameters();
    for (const auto& key : keys)
        exportKey(key, filter, key);
}

// Exports the parameters under their own names and then links neighbours: A, B, C gives A to B and
// B to C. The input image of the first filter and the output image of the last are not exported,
// so the caller still has to do both.
void KUFilterChainWrapper::concatenateFiltersFromArray(const QList<std::shared_ptr<KPFilter>>& filters)
{
    for (const auto& filter : filters) {
        QStringList keys = filter->inputKeys();
        // From the second filter on, the input image comes from the link to its predecessor, so it
        // is not offered as a parameter of the chain.
        keys.removeAll(kKUFilterInputKey_inputImage);
        exportKeys(keys, filter);
    }
    // With no filter or just one, the condition fails at once and no link is made.
    for (qsizetype i = 0; i + 1 < filters.size(); ++i)
        insertFilter(filters[i + 1], filters[i]);
}

// Takes the receiving filter first and the supplying one second, the reverse of connectObject. It
// appends one link and leaves existing links of afterFilter in place.
void KUFilterChainWrapper::insertFilter(const std::shared_ptr<KPFilter>& filter, const std::shared_ptr<KPFilter>& afterFilter)
{
    connectObject(afterFilter, kKUFilterOutputKey_outputImage, filter, kKUFilterInputKey_inputImage);
}

// Goes through exportKey, so once an input image is exported, a call for another filter changes
// nothing.
void KUFilterChainWrapper::exportInputImageKeyForFilter(const std::shared_ptr<KPFilter>& filter)
{
    exportKey(kKUFilterInputKey_inputImage, filter, kKUFilterInputKey_inputImage);
}

// Ends up in the output export, so calling it again moves the chain's output to the new filter.
void KUFilterChainWrapper::exportOutputImageKeyForFilter(const std::shared_ptr<KPFilter>& filter)
{
    exportKey(kKUFilterOutputKey_outputImage, filter, kKUFilterOutputKey_outputImage);
}

KUFilterExportList KUFilterChainWrapper::exportedConnectionForExternalKey(const QString& key) const
{
    KUFilterExportList found;
    // exportKey keeps names unique, but the list setter and decoding do not check, so more than
    // one match is possible.
    for (const auto& connection : filterExportConnections())
        if (connection->externalKey() == key)
            found << connection;
    return found;
}

QStringList KUFilterChainWrapper::inputKeys() const
{
    QStringList keys;
    for (const auto& connection : filterExportConnections())
        keys << connection->externalKey();
    // exportKey never puts this key in the list, but a list set directly or decoded may contain
    // it, and an output must not show up as an input.
    keys.removeAll(kKUFilterOutputKey_outputImage);
    return keys;
}

QStringList KUFilterChainWrapper::inputParameterKeys() const
{
    QStringList keys = inputKeys();
    keys.removeAll(kKUFilterInputKey_inputImage);
    return keys;
}

// Moves the attributes from inner to outer names: if "inputRadius" is exported as "radius", the
// filter's entry for "inputRadius" appears under "radius". Keys the filter describes nowhere are
// left out, and for a repeated external name the last entry stays.
QVariantMap KUFilterChainWrapper::customAttributes() const
{
    QVariantMap attributes;
    for (const auto& connection : filterExportConnections()) {
        const QVariantMap own = connection->exportingFilter()->customAttributes();
        if (own.contains(connection->internalKey()))
            attributes.insert(connection->externalKey(), own.value(connection->internalKey()));
    }
    return attributes;
}

// Reaches filters through the exports, so one with three exported keys is reset three times, and
// one that appears just in links is not reset here.
void KUFilterChainWrapper::setDefaults()
{
    for (const auto& connection : filterExportConnections())
        connection->exportingFilter()->setDefaults();
}

// Const for the chain but not for its filters: each call writes fresh values into the link
// targets. No lock is held meanwhile, as the lists come from the snapshot accessors.
std::shared_ptr<KPImage> KUFilterChainWrapper::outputImage() const
{
    for (const auto& connection : filterConnections())
        connection->targetFilter()->setValueForKey(connection->sourceFilter()->valueForKey(connection->sourceKey()),
                                                   connection->targetKey());
    const auto output = outputConnection();
    // The links have already run by now, so the target filters are updated even when there is no
    // output export and the result is null.
    if (!output)
        return nullptr;
    return kpObjectFromValue<KPImage>(output->exportingFilter()->valueForKey(kKUFilterOutputKey_outputImage));
}

// Reads through the first export of the name, while writing goes to every match. An unknown key
// yields an invalid QVariant.
QVariant KUFilterChainWrapper::valueForUndefinedKey(const QString& key) const
{
    const auto found = exportedConnectionForExternalKey(key);
    if (found.isEmpty())
        return {};
    return found.first()->exportingFilter()->valueForKey(found.first()->internalKey());
}

// An unknown key gives an empty list, so the value is dropped without an error.
void KUFilterChainWrapper::setValueForUndefinedKey(const QVariant& value, const QString& key)
{
    for (const auto& connection : exportedConnectionForExternalKey(key))
        connection->exportingFilter()->setValueForKey(value, connection->internalKey());
}

QString KUFilterChainWrapper::description() const
{
    QStringList connections, exports;
    for (const auto& connection : filterConnections())
        connections << connection->description();
    for (const auto& connection : filterExportConnections())
        exports << connection->description();
    return QString::asprintf("%p <", static_cast<const void*>(this)) + className()
           + QStringLiteral("> - connections: (%1), exports: (%2)")
                 .arg(connections.join(QStringLiteral(", ")), exports.join(QStringLiteral(", ")));
}

void KUFilterChainWrapper::encodeWithCoder(KPKeyedArchiver& coder) const
{
    KPFilter::encodeWithCoder(coder);
    QVariantList connections, exports;
    // The accessors take the mutex themselves, so it must not be held around these loops.
    for (const auto& connection : filterConnections())
        connections << kpObjectValue(connection);
    for (const auto& connection : filterExportConnections())
        exports << kpObjectValue(connection);
    coder.encodeObject(connections, QStringLiteral("filterConnections"));
    coder.encodeObject(exports, QStringLiteral("filterExportConnections"));
    coder.encodeObject(kpObjectValue(outputConnection()), QStringLiteral("outputConnection"));
}

bool KUFilterChainWrapper::initWithCoder(const KPKeyedUnarchiver& coder)
{
    if (!KPFilter::initWithCoder(coder))
        return false;
    // Gathered in locals so that a bad entry returns before the setters run and the chain's own
    // lists stay as they were.
    KUFilterConnectionList connections;
    KUFilterExportList exports;
    // One entry that is not a link rejects the whole chain, since dropping it would leave a graph
    // with a gap. An absent list counts as empty and is accepted.
    for (const auto& value : coder.decodeObjectForKey(QStringLiteral("filterConnections")).toList())
        if (auto connection = kpObjectFromValue<KUFilterConnection>(value))
            connections << connection;
        else
            return false;
    for (const auto& value : coder.decodeObjectForKey(QStringLiteral("filterExportConnections")).toList())
        if (auto connection = kpObjectFromValue<KUFilterKeyExportConnection>(value))
            exports << connection;
        else
            return false;
    setFilterConnections(connections);
    setFilterExportConnections(exports);
    // Not checked, unlike the lists: a chain may be archived without an output export, and its
    // outputImage is then null.
    setOutputConnection(kpObjectFromValue<KUFilterKeyExportConnection>(coder.decodeObjectForKey(QStringLiteral("outputConnection"))));
    return true;
}
