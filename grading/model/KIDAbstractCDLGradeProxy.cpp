/*
 * Adds to the three-way grade the parts a CDL grade needs: neutral defaults, an order string and a
 * dictionary of lookup tables keyed by position. The constructor fills the grade from
 * classValueTable(), and isEdited() later measures it against the same table. Code that walks the
 * lookup tables goes through sortedLookupTableKeys() and lookupTableAtPosition(), which hide the
 * dictionary's text keys. The archive methods carry only the order string and the tables, not the
 * triples or the saturation. The key-based methods at the end map names to the same getters and
 * setters, so changes by key lock and notify like direct ones.
 */
#include "grading/model/KIDAbstractCDLGradeProxy.h"

#include "grading/model/KG3DLUT.h"
#include "grading/model/KGCineAlta1DCurve.h"
#include "grading/model/KGCurve.h"
#include "grading/model/KGLookupTable.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/colour/KUTriple.h"

#include <algorithm>
#include <cmath>

KP_REGISTER_ABSTRACT_CLASS(KIDAbstractCDLGradeProxy, XBThreeWayGradeProxy);

namespace {

const XBClassValueRegistration cdlTable("KIDAbstractCDLGradeProxy", &KIDAbstractCDLGradeProxy::classValueTable);

const QString kCDLOffset = QStringLiteral("offset");
const QString kCDLPower = QStringLiteral("power");
const QString kCDLSlope = QStringLiteral("slope");
const QString kCDLOrderString = QStringLiteral("orderString");
const QString kCDLLookupTables = QStringLiteral("lookupTables");

// The name has to be one of the triple entries in classValueTable(), since isEdited() dereferences
// the result.
std::shared_ptr<KURGBTriple> cdlDefaultTriple(const char* name)
{
    return kpObjectFromValue<KURGBTriple>(KIDAbstractCDLGradeProxy::classValueTable().valueForName(QString::fromLatin1(name)));
}

} // namespace

KIDAbstractCDLGradeProxy::KIDAbstractCDLGradeProxy()
{
    // This is the table of this class, even when a subclass is being constructed, so a subclass
    // with other defaults has to set them itself.
    const XBClassValueTable& defaults = classValueTable();
    setOffset(cdlDefaultTriple("defaultOffset"));
    setSlope(cdlDefaultTriple("defaultSlope"));
    setPower(cdlDefaultTriple("defaultPower"));
    setSaturation(defaults.valueForName(QStringLiteral("defaultSaturation")).toFloat());
    setOrderString(defaults.valueForName(QStringLiteral("defaultOrderString")).toString());
    setLookupTables(std::make_shared<KPMutableDictionary>());
}

KIDAbstractCDLGradeProxy::~KIDAbstractCDLGradeProxy() = default;

const XBClassValueTable& KIDAbstractCDLGradeProxy::classValueTable()
{
    // As a function-local static the table is built on the first call, so it can be used while
    // other files' statics are still being initialised. Building it fetches the parent's table
    // first, which it links to by address.
    static const XBClassValueTable table{
        &XBThreeWayGradeProxy::classValueTable(),
        {
            {QStringLiteral("defaultOffset"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(0, 0, 0)); }},
            {QStringLiteral("defaultSlope"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(1, 1, 1)); }},
            {QStringLiteral("defaultPower"), [] { return kpObjectValue(KURGBTriple::tripleWithRed(1, 1, 1)); }},
            {QStringLiteral("defaultSaturation"), [] { return QVariant(1.0f); }},
            {QStringLiteral("defaultOrderString"), [] { return QVariant(QStringLiteral("cdl-lut")); }},
        }};
    return table;
}

QString KIDAbstractCDLGradeProxy::orderString() const
{
    std::lock_guard lock(mCDLMutex);
    return mOrderString;
}

void KIDAbstractCDLGradeProxy::setOrderString(const QString& order)
{
    // As in the other setter here, the lock covers only the assignment inside the callback, so an
    // observer can call the getter without deadlocking on the non-recursive mutex.
    changeValueForKey(kCDLOrderString, [&] {
        std::lock_guard lock(mCDLMutex);
        mOrderString = order;
    });
}

std::shared_ptr<KPMutableDictionary> KIDAbstractCDLGradeProxy::lookupTables() const
{
    // The lock protects the pointer, not what it points to. Callers share the mutable dictionary
    // itself, and a change made inside it does not pass through setLookupTables().
    std::lock_guard lock(mCDLMutex);
    return mLookupTables;
}

void KIDAbstractCDLGradeProxy::setLookupTables(const std::shared_ptr<KPMutableDictionary>& tables)
{
    changeValueForKey(kCDLLookupTables, [&] {
        std::lock_guard lock(mCDLMutex);
        mLookupTables = tables;
    });
}

QList<qint64> KIDAbstractCDLGradeProxy::sortedLookupTableKeys() const
{
    // Positions are stored as text, so they are parsed and sorted as numbers; as strings, "10"
    // would come before "2". Keys that are not whole numbers are left out, and without a
    // dictionary the list is empty.
    QList<qint64> keys;
    if (const auto tables = lookupTables())
        for (const QString& key : tables->dictionary().keys()) {
            bool ok = false;
            const qint64 position = key.toLongLong(&ok);
            if (ok)
                keys << position;
        }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::shared_ptr<KGLookupTable> KIDAbstractCDLGradeProxy::lookupTableAtPosition(qint64 position) const
{
    const auto tables = lookupTables();
    // The key is rebuilt as plain decimal text, so entries have to be stored in that form: one
    // under "07" would be listed as 7 but looked up as "7".
    return tables ? kpObjectFromValue<KGLookupTable>(tables->objectForKey(QString::number(position))) : nullptr;
}

QByteArray KIDAbstractCDLGradeProxy::lookupTablesArchive() const
{
    // Tables are written in ascending position, each with its class name, from which
    // setLookupTablesArchive() chooses the type to create.
    QVariantList tables;
    for (qint64 position : sortedLookupTableKeys()) {
        const auto table = lookupTableAtPosition(position);
        if (!table)
            continue;
        QVariantMap entry{{QStringLiteral("position"), position},
                          {QStringLiteral("class"), table->className()},
                          {QStringLiteral("name"), table->name()}};
        if (const auto lut = std::dynamic_pointer_cast<KG3DLUT>(table)) {
            entry.insert(QStringLiteral("lutSize"), qint64(lut->lutSize()));
            entry.insert(QStringLiteral("lutData"), lut->lutData());
        } else if (const auto curve = std::dynamic_pointer_cast<KGCurve>(table)) {
            entry.insert(QStringLiteral("toneMapChannelCount"), curve->toneMapChannelCount());
            // Whether data was set is stored on its own, because a curve with null bytes is
            // unedited while one with empty bytes is edited, and the byte array alone need not
            // keep that difference.
            entry.insert(QStringLiteral("hasToneMapData"), !curve->toneMapData().isNull());
            entry.insert(QStringLiteral("toneMapData"), curve->toneMapData());
            entry.insert(QStringLiteral("toneMapEditElements"), curve->toneMapEditElements());
        } else {
            // A table that is neither a 3D LUT nor a curve has no stored form and is left out of
            // the archive.
            continue;
        }
        tables << entry;
    }
    const QVariantMap root{{QStringLiteral("orderString"), orderString()}, {QStringLiteral("lookupTables"), tables}};
    return KPKeyedArchiver::archivedDataWithRootObject(root);
}

bool KIDAbstractCDLGradeProxy::setLookupTablesArchive(const QByteArray& archive)
{
    // The tables are all rebuilt in a local map before either setter runs, so a return of false
    // leaves the grade as it was. The order string marks a usable archive; one without a table
    // list is accepted and gives an empty dictionary.
    const QVariantMap root = KPKeyedUnarchiver::unarchiveObjectWithData(archive).toMap();
    if (!root.contains(QStringLiteral("orderString")))
        return false;
    QVariantMap contents;
    for (const QVariant& value : root.value(QStringLiteral("lookupTables")).toList()) {
        const QVariantMap entry = value.toMap();
        const QString className = entry.value(QStringLiteral("class")).toString();
        std::shared_ptr<KGLookupTable> table;
        // The registry is asked first, so a 3D LUT returns as the format class it was saved from.
        // LUT data that its format refuses fails the whole archive.
        if (const KGLUTFormat* format = KGLUTFormatRegistry::formatNamed(className)) {
            auto lut = format->create();
            if (!lut->initWithLutData(entry.value(QStringLiteral("lutData")).toByteArray(),
                                      quint64(entry.value(QStringLiteral("lutSize")).toLongLong())))
                return false;
            table = lut;
        } else if (className == KGCurve::staticClassName() || className == KGCineAlta1DCurve::staticClassName()) {
            // The exact curve class is restored, so archiving the grade again writes the same
            // class name.
            auto curve = className == KGCurve::staticClassName() ? std::make_shared<KGCurve>()
                                                                 : std::make_shared<KGCineAlta1DCurve>();
            curve->setToneMapChannelCount(entry.value(QStringLiteral("toneMapChannelCount")).toInt());
            if (entry.value(QStringLiteral("hasToneMapData")).toBool()) {
                QByteArray data = entry.value(QStringLiteral("toneMapData")).toByteArray();
                // An empty array made from a literal is not null, which keeps a curve that was
                // saved with empty data edited after loading.
                if (data.isNull())
                    data = QByteArray("");
                curve->setToneMapData(data);
            }
            curve->setToneMapEditElements(entry.value(QStringLiteral("toneMapEditElements")).toList());
            table = curve;
        } else {
            // An unknown class refuses the archive as a whole instead of silently dropping a table
            // from the grade.
            return false;
        }
        table->setName(entry.value(QStringLiteral("name")).toString());
        // The key is written as lookupTableAtPosition() will ask for it. If two entries share a
        // position, the later one replaces the earlier.
        contents.insert(QString::number(entry.value(QStringLiteral("position")).toLongLong()), kpObjectValue(table));
    }
    // Two separate changes are announced: an observer of the order string still sees the previous
    // tables.
    setOrderString(root.value(QStringLiteral("orderString")).toString());
    setLookupTables(std::make_shared<KPMutableDictionary>(contents));
    return true;
}

QVariantMap KIDAbstractCDLGradeProxy::cdlFilterParameters() const
{
    return cdlFilterParametersOfChannels();
}

bool KIDAbstractCDLGradeProxy::isEqual(const KIDAbstractCDLGradeProxy* other) const
{
    if (!other)
        return false;
    if (!triplesEqual(other->offset(), offset()) || !triplesEqual(other->power(), power()) ||
        !triplesEqual(other->slope(), slope()))
        return false;
    // Saturations closer than a millionth count as equal: 1.0 matches 1.0000005 but not 1.00001.
    // The negated form also makes a NaN unequal, as every comparison with it is false.
    if (!(std::fabs(saturation() - other->saturation()) < 1e-6f))
        return false;
    // The positions have to match as well as the tables: the same two tables at 1 and 2 differ
    // from those at 1 and 3.
    const QList<qint64> positions = sortedLookupTableKeys();
    if (positions != other->sortedLookupTableKeys())
        return false;
    for (qint64 position : positions) {
        const auto mine = lookupTableAtPosition(position), theirs = other->lookupTableAtPosition(position);
        // A null from the other grade goes into the table's own isEqual(), which answers false for
        // it.
        if (!mine || !mine->isEqual(theirs.get()))
            return false;
    }
    return true;
}

bool KIDAbstractCDLGradeProxy::isEdited() const
{
    const XBClassValueTable& defaults = classValueTable();
    const auto differs = [](const std::shared_ptr<KURGBTriple>& value, const std::shared_ptr<KURGBTriple>& neutral) {
        // A missing triple counts as a change, and testing it first keeps value.get() from passing
        // null on.
        return !value || !neutral->isEqual(value.get());
    };
    const bool changed = differs(offset(), cdlDefaultTriple("defaultOffset")) ||
                         differs(slope(), cdlDefaultTriple("defaultSlope")) ||
                         differs(power(), cdlDefaultTriple("defaultPower")) ||
                         saturation() != defaults.valueForName(QStringLiteral("defaultSaturation")).toFloat() ||
                         orderString() != defaults.valueForName(QStringLiteral("defaultOrderString")).toString();
    bool tableEdited = false;
    for (qint64 position : sortedLookupTableKeys())
        if (const auto table = lookupTableAtPosition(position))
            tableEdited = table->isEdited() || tableEdited;
    return changed || tableEdited;
}

QSet<QString> KIDAbstractCDLGradeProxy::transactionObservableKeyPaths() const
{
    // The plain "lookupTables" key stands for replacing the dictionary, while the dotted path
    // reaches through it to its description.
    return XBThreeWayGradeProxy::transactionObservableKeyPaths().unite(
        {kCDLSlope, kCDLOffset, kCDLPower, QStringLiteral("saturation"), kCDLLookupTables,
         QStringLiteral("lookupTables.description"), kCDLOrderString});
}

QString KIDAbstractCDLGradeProxy::cdlDescription() const
{
    // Saturation is shown with two decimals, so 1 prints as "1.00". The three triples go into a
    // single arg() call, which fills all places in one pass and leaves any percent sign in their
    // text alone.
    return KPObject::description() + QStringLiteral("\n\tsaturation: %1\n").arg(double(saturation()), 0, 'f', 2) +
           QStringLiteral("\tslope: %1\n\toffset: %2\n\tpower: %3\n")
               .arg(tripleDescription(slope()), tripleDescription(offset()), tripleDescription(power()));
}

QVariant KIDAbstractCDLGradeProxy::valueForKey(const QString& key) const
{
    // Objects are boxed with kpObjectValue, the counterpart of the unboxing in setValueForKey().
    // Keys not handled here, saturation among them, go to the parent class; a new property needs a
    // branch in both methods.
    if (key == kCDLOffset)
        return kpObjectValue(offset());
    if (key == kCDLPower)
        return kpObjectValue(power());
    if (key == kCDLSlope)
        return kpObjectValue(slope());
    if (key == kCDLOrderString)
        return orderString();
    if (key == kCDLLookupTables)
        return kpObjectValue(lookupTables());
    return XBThreeWayGradeProxy::valueForKey(key);
}

void KIDAbstractCDLGradeProxy::setValueForKey(const QVariant& value, const QString& key)
{
    // Each branch goes through the property's setter, so a value set by key is announced like one
    // set directly.
    if (key == kCDLOffset)
        setOffset(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kCDLPower)
        setPower(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kCDLSlope)
        setSlope(kpObjectFromValue<KURGBTriple>(value));
    else if (key == kCDLOrderString)
        setOrderString(value.toString());
    else if (key == kCDLLookupTables)
        setLookupTables(kpObjectFromValue<KPMutableDictionary>(value));
    else
        XBThreeWayGradeProxy::setValueForKey(value, key);
}

bool KIDAbstractCDLGradeProxy::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // A key for which channelKeyForCDLView() names a channel is a view of that channel. It gets no
    // automatic notification of its own, because keyPathsForValuesAffectingValueForKey() ties it
    // to the channel instead.
    if (!channelKeyForCDLView(key).isEmpty())
        return false;
    return XBThreeWayGradeProxy::automaticallyNotifiesObserversForKey(key);
}

QStringList KIDAbstractCDLGradeProxy::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    const QString channel = channelKeyForCDLView(key);
    // A view key depends on its channel alone; the parent's dependencies are asked for only when
    // the key is not a view. The test has to match the one in
    // automaticallyNotifiesObserversForKey(), or a key could lose both routes of notification.
    return channel.isEmpty() ? XBThreeWayGradeProxy::keyPathsForValuesAffectingValueForKey(key) : QStringList{channel};
}
