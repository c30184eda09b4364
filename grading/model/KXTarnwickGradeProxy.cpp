/*
 * Keeps a grade as a flat array of floats indexed by Property and lets one static table drive
 * everything done with it. Each row gives a property's key, its default and the filter inputs it
 * feeds, so key-value access, filter parameters, the edited test and the transaction keys are
 * loops over the same rows. Writes by key and by typed setter meet in setValue, which announces
 * the change and stores under the mutex; reads meet in value. A property added to the enum needs a
 * row at the same position and, if it is a parameter, an entry in the default order.
 */
#include "grading/model/KXTarnwickGradeProxy.h"

#include "platform/core/KPClassRegistry.h"

#include <cmath>

KP_REGISTER_CLASS(KXTarnwickGradeProxy, XBGradeProxy);

namespace {

// Runs at program start and stores just the function pointer; the table itself is built on the
// first lookup.
const XBClassValueRegistration tarnwickTable("KXTarnwickGradeProxy", &KXTarnwickGradeProxy::classValueTable);

// The Property value is the index into the rows, so a row out of step with the enum would pair a
// value with another property's key and default. A missing last row would be zero-filled, with a
// null name.
struct TarnwickRow
{
    // Serves as the key for key-value access and as the key announced by setValue, so renaming it
    // breaks observers that use the string.
    const char* name;
    float defaultValue; // NaN: a clip value, not a grade parameter
    // Copying an initializer_list does not copy its elements. The strings' array lives as long as
    // the static table because the rows are brace-initialised in place.
    std::initializer_list<const char*> filterKeys;
};

// One row per property, in declaration order.
const TarnwickRow kTarnwickRows[KXTarnwickGradeProxy::PropertyCount] = {
    {"shadowsBlur", 0.0f, {"inputShadowsBlur"}},
    {"softContrast", 1.0f, {"inputSoftContrast"}},
    {"tint", 0.0f, {}},
    {"highlightSharpen", 0.0f, {"inputHighlightSharpen"}},
    {"shadowsSharpen", 0.0f, {"inputShadowsSharpen"}},
    {"shadowsMix", 0.0f, {"inputShadowsMix"}},
    {"highlightMix", 0.0f, {"inputHighlightMix"}},
    {"saturation", 1.0f, {"inputSaturation", "inputSaturation2"}},
    {"highlightBlur", 0.0f, {"inputHighlightBlur"}},
    {"contrast", 1.0f, {}},
    {"exposure", 0.0f, {"inputExposure"}},
    {"whiteBalance", 6500.0f, {}},
    {"defaultExposure", std::nanf(""), {}},
    {"defaultWhiteBalance", std::nanf(""), {}},
    {"defaultTint", std::nanf(""), {}},
    {"dissolveTime", 0.5f, {"inputDissolveTime"}},
    {"contrast2", 1.0f, {"inputContrast2"}},
    {"softContrast2", 1.0f, {"inputSoftContrast2"}},
    {"shadowsRed2", 0.0f, {"inputOffsetR"}},
    {"shadowsGreen2", 0.0f, {"inputOffsetG"}},
    {"shadowsBlue2", 0.0f, {"inputOffsetB"}},
    {"highlightsRed2", 1.0f, {"inputSlopeR"}},
    {"highlightsGreen2", 1.0f, {"inputSlopeG"}},
    {"highlightsBlue2", 1.0f, {"inputSlopeB"}},
    {"sharpen2", 0.0f, {"inputSharpness2"}},
    {"haze2", 0.0f, {"inputHazeIntensity2"}},
};

// The order in which the default proxy is set.
const KXTarnwickGradeProxy::Property kTarnwickDefaultOrder[] = {KXTarnwickGradeProxy::WhiteBalance,
                                                                KXTarnwickGradeProxy::Exposure,
                                                                KXTarnwickGradeProxy::Saturation,
                                                                KXTarnwickGradeProxy::SoftContrast,
                                                                KXTarnwickGradeProxy::Contrast,
                                                                KXTarnwickGradeProxy::DissolveTime,
                                                                KXTarnwickGradeProxy::Tint,
                                                                KXTarnwickGradeProxy::HighlightSharpen,
                                                                KXTarnwickGradeProxy::HighlightBlur,
                                                                KXTarnwickGradeProxy::HighlightMix,
                                                                KXTarnwickGradeProxy::ShadowsSharpen,
                                                                KXTarnwickGradeProxy::ShadowsBlur,
                                                                KXTarnwickGradeProxy::ShadowsMix,
                                                                KXTarnwickGradeProxy::Contrast2,
                                                                KXTarnwickGradeProxy::SoftContrast2,
                                                                KXTarnwickGradeProxy::ShadowsRed2,
                                                                KXTarnwickGradeProxy::ShadowsGreen2,
                                                                KXTarnwickGradeProxy::ShadowsBlue2,
                                                                KXTarnwickGradeProxy::HighlightsRed2,
                                                                KXTarnwickGradeProxy::HighlightsGreen2,
                                                                KXTarnwickGradeProxy::HighlightsBlue2,
                                                                KXTarnwickGradeProxy::Sharpen2,
                                                                KXTarnwickGradeProxy::Haze2};

// NaN compares unequal even to itself, so the marker can be found with std::isnan but not with ==.
bool tarnwickIsParameter(int property)
{
    return !std::isnan(kTarnwickRows[property].defaultValue);
}

} // namespace

KXTarnwickGradeProxy::KXTarnwickGradeProxy() = default;
KXTarnwickGradeProxy::~KXTarnwickGradeProxy() = default;

// The three clip values are not in the order list and stay at the 0 of the member initialiser.
// isEdited reads that as "no clip value", so a new default proxy counts as unedited.
std::shared_ptr<KXTarnwickGradeProxy> KXTarnwickGradeProxy::defaultGradeProxy()
{
    auto proxy = std::make_shared<KXTarnwickGradeProxy>();
    // A parameter left out of the order list would stay 0; with a default other than 0, such as
    // saturation's 1, the new proxy would then count as edited.
    for (Property property : kTarnwickDefaultOrder)
        proxy->setValue(property, kTarnwickRows[property].defaultValue);
    return proxy;
}

// Adds no names of its own, but is still needed: lookup goes by exact class name, and the chain to
// the base table is what makes base names reachable from here.
const XBClassValueTable& KXTarnwickGradeProxy::classValueTable()
{
    static const XBClassValueTable table{&XBGradeProxy::classValueTable(), {}};
    return table;
}

QString KXTarnwickGradeProxy::propertyName(Property property)
{
    return QString::fromLatin1(kTarnwickRows[property].name);
}

// The property must be a real index, below PropertyCount, as the array access is unchecked. The
// mutex is not recursive, so this must not be called with it held.
float KXTarnwickGradeProxy::value(Property property) const
{
    std::lock_guard lock(mValuesMutex);
    return mValues[size_t(property)];
}

void KXTarnwickGradeProxy::setValue(Property property, float value)
{
    // The lock covers just the store inside the lambda. Code that changeValueForKey runs around
    // it, such as an observer reading the property, can therefore call value() without deadlock.
    changeValueForKey(propertyName(property), [&] {
        std::lock_guard lock(mValuesMutex);
        mValues[size_t(property)] = value;
    });
}

// Rows with an empty key list, such as tint, contrast and white balance, add nothing. Saturation
// has two keys, so 1.2 is inserted under both inputSaturation and inputSaturation2.
QVariantMap KXTarnwickGradeProxy::filterParameters() const
{
    QVariantMap parameters;
    for (int p = 0; p < PropertyCount; ++p)
        for (const char* key : kTarnwickRows[p].filterKeys)
            parameters.insert(QString::fromLatin1(key), value(Property(p)));
    return parameters;
}

// With defaultWhiteBalance 5600, a white balance of 5600 is unedited and 6500 is edited; with
// defaultWhiteBalance 0 it is the other way round, as the reset value falls back to the table's
// 6500. The comparison has no tolerance.
bool KXTarnwickGradeProxy::isEdited() const
{
    const auto resetValue = [this](Property property) {
        // PropertyCount stands for "has no clip value". It must be ruled out before value(clip) is
        // called, because it is one past the end of the array.
        const Property clip = property == Exposure       ? DefaultExposure
                              : property == WhiteBalance ? DefaultWhiteBalance
                              : property == Tint         ? DefaultTint
                                                         : PropertyCount;
        if (clip != PropertyCount && value(clip) != 0.0f)
            return value(clip);
        return kTarnwickRows[property].defaultValue;
    };
    for (int p = 0; p < PropertyCount; ++p)
        if (tarnwickIsParameter(p) && value(Property(p)) != resetValue(Property(p)))
            return true;
    return false;
}

// The clip values still announce when set, but their keys are left out here, so they are not part
// of a grading transaction.
QSet<QString> KXTarnwickGradeProxy::transactionObservableKeyPaths() const
{
    QSet<QString> paths = XBGradeProxy::transactionObservableKeyPaths();
    for (int p = 0; p < PropertyCount; ++p)
        if (tarnwickIsParameter(p))
            paths.insert(QString::fromLatin1(kTarnwickRows[p].name));
    return paths;
}

// Own keys are tried first; name, cachedFilter and unknown keys go on to the base class.
QVariant KXTarnwickGradeProxy::valueForKey(const QString& key) const
{
    for (int p = 0; p < PropertyCount; ++p)
        if (key == QLatin1String(kTarnwickRows[p].name))
            return value(Property(p));
    return XBGradeProxy::valueForKey(key);
}

void KXTarnwickGradeProxy::setValueForKey(const QVariant& value, const QString& key)
{
    for (int p = 0; p < PropertyCount; ++p)
        if (key == QLatin1String(kTarnwickRows[p].name)) {
            // Goes through setValue so that a write by key is locked and announced like any other.
            // A variant that cannot be converted gives 0.
            setValue(Property(p), value.toFloat());
            return;
        }
    XBGradeProxy::setValueForKey(value, key);
}
