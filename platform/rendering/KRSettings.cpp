/*
 * Keeps settings described by key, kind and default as stored values, and converts them to and
 * from property lists. declareSettings stores the defaults; krPropertyListValue turns a stored
 * value into plain data for the dictionaries, and krRestoredValue checks such data and turns it
 * back before applySetting stores it. The kind picks the conversion in each direction, so the two
 * switches must stay each other's inverse. settingLevels gives the settings in groups, which the
 * dictionaries, the restoring and isEqual walk in order.
 */
#include "platform/rendering/KRSettings.h"

#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"

#include "platform/core/KPClassRegistry.h"

#include <QSizeF>

KP_REGISTER_ABSTRACT_CLASS(KRSettings, KPObject);

namespace {

bool krIsEnumKind(KRSettings::Kind kind)
{
    return kind == KRSettings::Kind::Codec || kind == KRSettings::Kind::OutputSize || kind == KRSettings::Kind::DrawingMode;
}

// Null for a kind that is no enumeration. krRestoredValue uses the result without a test, so its
// enumeration cases and krIsEnumKind must list the same kinds as this switch.
std::shared_ptr<KREnum> krMakeEnum(KRSettings::Kind kind)
{
    switch (kind) {
    case KRSettings::Kind::Codec:
        return std::make_shared<KREnumCodec>();
    case KRSettings::Kind::OutputSize:
        return std::make_shared<KREnumOutputSize>();
    case KRSettings::Kind::DrawingMode:
        return std::make_shared<KREnumOutputDrawingMode>();
    default:
        return nullptr;
    }
}

// A new enumeration selecting the element of that identifier; null for an empty or unknown one.
QVariant krEnumValue(KRSettings::Kind kind, const QString& identifier)
{
    std::shared_ptr<KREnum> result = krMakeEnum(kind);
    KREnumElementRef element = result ? result->elementWithIdentifier(identifier) : nullptr;
    // A null object reference is still a valid QVariant, unlike QVariant(), so callers can tell
    // "no enumeration" from "value does not fit".
    if (!element)
        return QVariant::fromValue(KPObjectRef());
    result->setSelectedElement(element);
    // Stored as the base reference because QVariant finds a value by its exact type: the readers
    // ask for KPObjectRef and cast down from there.
    return QVariant::fromValue(KPObjectRef(result));
}

// Looks at the type and not at whether a conversion would work: the string "24" is refused
// although QVariant could turn it into a number.
bool krIsNumberVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The result holds only plain values and maps, so a size of 1920 by 1080 becomes {"width": 1920,
// "height": 1080}. Missing timecode settings give an invalid value, which leaves the key out; a
// missing enumeration gives an empty string, which is written and restored as null.
QVariant krPropertyListValue(const KRSettings::Setting& setting, const QVariant& value)
{
    switch (setting.kind) {
    case KRSettings::Kind::Bool:
        return value.toBool();
    case KRSettings::Kind::Integer:
        return value.toLongLong();
    case KRSettings::Kind::Double:
        return value.toDouble();
    case KRSettings::Kind::String:
        return value.toString();
    case KRSettings::Kind::Size: {
        const QSizeF size = value.toSizeF();
        return QVariantMap{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
    }
    case KRSettings::Kind::FrameRate: {
        const KRFrameRate rate = value.value<KRFrameRate>();
        return QVariantMap{{QStringLiteral("fps"), rate.framesPerSecond}, {QStringLiteral("drop"), rate.dropFrame}};
    }
    case KRSettings::Kind::TimecodeSettings: {
        auto timecode = std::dynamic_pointer_cast<KRTimecodeTrackSettings>(value.value<KPObjectRef>());
        return timecode ? QVariant(timecode->serializationDictionary()) : QVariant();
    }
    case KRSettings::Kind::Codec:
    case KRSettings::Kind::OutputSize:
    case KRSettings::Kind::DrawingMode: {
        auto enumeration = std::dynamic_pointer_cast<KREnum>(value.value<KPObjectRef>());
        return enumeration ? enumeration->selectedElement()->identifier() : QString();
    }
    }
    return QVariant();
}

// The stored value of a property-list value; invalid when the value does not fit the kind.
QVariant krRestoredValue(const KRSettings::Setting& setting, const QVariant& value)
{
    switch (setting.kind) {
    case KRSettings::Kind::Bool:
        return krIsNumberVariant(value) ? QVariant(value.toBool()) : QVariant();
    case KRSettings::Kind::Integer:
        return krIsNumberVariant(value) ? QVariant(value.toLongLong()) : QVariant();
    case KRSettings::Kind::Double:
        return krIsNumberVariant(value) ? QVariant(value.toDouble()) : QVariant();
    case KRSettings::Kind::String:
        return value.metaType().id() == QMetaType::QString ? value : QVariant();
    case KRSettings::Kind::Size: {
        // A value that is no map converts to an empty one, so width and height are then invalid
        // and the number test refuses it.
        const QVariantMap map = value.toMap();
        const QVariant width = map.value(QStringLiteral("width"));
        const QVariant height = map.value(QStringLiteral("height"));
        if (!krIsNumberVariant(width) || !krIsNumberVariant(height))
            return QVariant();
        return QSizeF(width.toDouble(), height.toDouble());
    }
    case KRSettings::Kind::FrameRate: {
        const QVariantMap map = value.toMap();
        const QVariant fps = map.value(QStringLiteral("fps"));
        // The rate is required but "drop" is not: {"fps": 25} restores as 25 frames per second
        // without drop frames.
        if (!krIsNumberVariant(fps))
            return QVariant();
        return QVariant::fromValue(KRFrameRate{fps.toDouble(), map.value(QStringLiteral("drop")).toBool()});
    }
    case KRSettings::Kind::TimecodeSettings: {
        // The type is tested first because toMap() would turn a string or number into an empty
        // map, and fresh default settings would then replace the current ones.
        if (value.metaType().id() != QMetaType::QVariantMap)
            return QVariant();
        auto timecode = std::make_shared<KRTimecodeTrackSettings>();
        timecode->initWithSerializationDictionary(value.toMap());
        return QVariant::fromValue(KPObjectRef(timecode));
    }
    case KRSettings::Kind::Codec:
    case KRSettings::Kind::OutputSize:
    case KRSettings::Kind::DrawingMode:
        if (value.metaType().id() != QMetaType::QString)
            return QVariant();
        // An empty identifier stands for no enumeration; one that names no element is unusable.
        if (!value.toString().isEmpty() && !krMakeEnum(setting.kind)->elementWithIdentifier(value.toString()))
            return QVariant();
        // Reached with an empty or a known identifier. An unknown one has to be refused above,
        // since krEnumValue would return a valid null for it and the current choice would be lost.
        return krEnumValue(setting.kind, value.toString());
    }
    return QVariant();
}

// Objects are compared by content, as two settings objects may hold separate instances with the
// same choice. Two nulls are equal; a null and an object are not.
bool krSettingValuesEqual(const KRSettings::Setting& setting, const QVariant& a, const QVariant& b)
{
    switch (setting.kind) {
    case KRSettings::Kind::Size:
        return a.toSizeF() == b.toSizeF();
    case KRSettings::Kind::FrameRate:
        return a.value<KRFrameRate>() == b.value<KRFrameRate>();
    case KRSettings::Kind::TimecodeSettings: {
        auto left = std::dynamic_pointer_cast<KRTimecodeTrackSettings>(a.value<KPObjectRef>());
        auto right = std::dynamic_pointer_cast<KRTimecodeTrackSettings>(b.value<KPObjectRef>());
        return (!left && !right) || (left && right && left->isEqual(*right));
    }
    case KRSettings::Kind::Codec:
    case KRSettings::Kind::OutputSize:
    case KRSettings::Kind::DrawingMode: {
        auto left = std::dynamic_pointer_cast<KREnum>(a.value<KPObjectRef>());
        auto right = std::dynamic_pointer_cast<KREnum>(b.value<KPObjectRef>());
        return (!left && !right) || (left && right && left->selectedElement() == right->selectedElement());
    }
    default:
        // Comparing the converted forms evens out the stored types: an Integer setting held as int
        // 5 on one side and as qlonglong 5 on the other is equal.
        return krPropertyListValue(setting, a) == krPropertyListValue(setting, b);
    }
}

} // namespace

// An enumeration's default is given as an identifier and stored as an enumeration object. Timecode
// settings start as null, whatever default the setting names.
void KRSettings::declareSettings(const QList<Setting>& settings)
{
    for (const Setting& setting : settings) {
        if (krIsEnumKind(setting.kind))
            declareStoredKey(setting.key, krEnumValue(setting.kind, setting.defaultValue.toString()));
        else if (setting.kind == Kind::TimecodeSettings)
            declareStoredKey(setting.key, QVariant::fromValue(KPObjectRef()));
        else
            declareStoredKey(setting.key, setting.defaultValue);
    }
}

QStringList KRSettings::keysOfLevels(const QList<Level>& levels)
{
    QStringList keys;
    for (const Level& level : levels) {
        for (const Setting& setting : level.settings)
            keys.append(setting.key);
    }
    return keys;
}

QStringList KRSettings::settingKeys() const
{
    return keysOfLevels(settingLevels());
}

QVariantMap KRSettings::dictionaryOfSettings(const QList<Setting>& settings) const
{
    QVariantMap dictionary;
    for (const Setting& setting : settings) {
        const QVariant value = krPropertyListValue(setting, storedValue(setting.key));
        // Without this test, missing timecode settings would be written as an empty value. With
        // the key left out, reading the dictionary keeps what the reader already has.
        if (value.isValid())
            dictionary.insert(setting.key, value);
    }
    return dictionary;
}

QVariantMap KRSettings::serializationDictionary() const
{
    QVariantMap dictionary;
    // If two levels name the same key, the later level's value replaces the earlier one.
    for (const Level& level : settingLevels())
        dictionary.insert(dictionaryOfSettings(level.settings));
    return dictionary;
}

// Takes the last level as the class's own, so an override of settingLevels has to append its level
// after the inherited ones. An empty list is tested because last() requires an element.
QVariantMap KRSettings::serializationDictionaryWithoutSuperClasses() const
{
    const QList<Level> levels = settingLevels();
    return levels.isEmpty() ? QVariantMap() : dictionaryOfSettings(levels.last().settings);
}

// Restores what it can and reports nothing: a missing key or a value of the wrong type leaves the
// current value, and keys that no setting names are ignored. A dictionary with one usable key
// therefore changes one setting.
void KRSettings::initWithSerializationDictionary(const QVariantMap& dictionary)
{
    for (const Level& level : settingLevels()) {
        for (const Setting& setting : level.settings) {
            const auto found = dictionary.constFind(setting.key);
            if (found == dictionary.constEnd())
                continue;
            const QVariant value = krRestoredValue(setting, *found);
            if (value.isValid())
                applySetting(setting, value);
        }
    }
}

// Expects a value in stored form, as krRestoredValue returns it; the kind is not checked again
// here.
void KRSettings::applySetting(const Setting& setting, const QVariant& value)
{
    setStoredValue(setting.key, value);
}

bool KRSettings::isEqual(const KRSettings& other) const
{
    // With equal class names both sides share the same setting keys, so walking this object's
    // levels is enough. An object of a subclass is never equal to one of its base class.
    if (className() != other.className())
        return false;
    for (const Level& level : settingLevels()) {
        for (const Setting& setting : level.settings) {
            if (!krSettingValuesEqual(setting, storedValue(setting.key), other.storedValue(setting.key)))
                return false;
        }
    }
    return true;
}
