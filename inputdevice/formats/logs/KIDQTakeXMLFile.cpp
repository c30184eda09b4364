/*
 * Turns a QTake XML log into clip entries whose values sit in named dictionaries. initWithPath
 * lets KIDLogXMLDocument parse the file into an element tree, kidCollectEntries walks that tree
 * for entries, and kidGroupValues reads a group through the typing rules of kidQTakeValueKind, so
 * a clip holds numbers and a boolean beside its texts. Later lookups go through valueForKey, which
 * answers the groups and the display name itself and leaves other keys to KPObject.
 */
#include "inputdevice/formats/logs/KIDQTakeXMLFile.h"

#include "inputdevice/formats/logs/KIDLogXMLDocument.h"
#include "platform/core/KPClassRegistry.h"

#include <QSet>

namespace {
enum class KIDValueKind { Text, Number, Integer, Boolean };

// The values whose readings are not plain text; everything else in a group is kept as text.
KIDValueKind kidQTakeValueKind(const QString& group, const QString& key)
{
    if (group == QLatin1String("clipData") && key == QLatin1String("rating"))
        return KIDValueKind::Integer;
    if (group == QLatin1String("lutData") && key == QLatin1String("apply"))
        return KIDValueKind::Boolean;
    if (group == QLatin1String("cameraData") &&
        (key == QLatin1String("fStop") || key == QLatin1String("shutter") || key == QLatin1String("lens")))
        return KIDValueKind::Number;
    return KIDValueKind::Text;
}

QVariant kidTypedValue(KIDValueKind kind, const QString& text)
{
    switch (kind) {
    case KIDValueKind::Text:
        return text;
    case KIDValueKind::Number:
        return KIDLogXMLDocument::numberFromText(text, false);
    case KIDValueKind::Integer:
        return KIDLogXMLDocument::numberFromText(text, true);
    case KIDValueKind::Boolean:
        return KIDLogXMLDocument::booleanFromText(text);
    }
    return QVariant();
}

QVariantMap kidGroupValues(const QString& groupName, const KIDLogXMLElement& group)
{
    QVariantMap values;
    auto store = [&](const QString& key, const QString& text) {
        const QVariant value = kidTypedValue(kidQTakeValueKind(groupName, key), text);
        // A text that does not convert gives an invalid variant and is left out, so contains() on
        // a group means a usable value. An empty plain text is still valid and is stored.
        if (value.isValid())
            values.insert(key, value);
    };
    // Names are noted before conversion, so an element with an unusable text still hides the
    // attribute of its name: a rating element reading "x" beside a rating attribute of 3 leaves
    // the group without a rating.
    QSet<QString> fromElements;
    for (const auto& child : group.children) {
        if (fromElements.contains(child->name))
            continue; // the first element of a name holds
        fromElements.insert(child->name);
        store(child->name, child->text);
    }
    for (auto attribute = group.attributes.cbegin(); attribute != group.attributes.cend(); ++attribute)
        if (!fromElements.contains(attribute.key()))
            store(attribute.key(), attribute.value().trimmed());
    return values;
}

void kidCollectEntries(const KIDLogXMLElement& element, QList<KIDQTakeXMLClipRef>& clips)
{
    // An entry ends the descent: a "fileData" deeper inside it makes no clip of its own. Clips are
    // appended in document order.
    if (element.firstChild(QStringLiteral("fileData"))) {
        auto clip = std::make_shared<KIDQTakeXMLClip>();
        for (const QString& key : KIDQTakeXMLClip::groupKeys())
            if (const KIDLogXMLElement* group = element.firstChild(key))
                clip->setGroup(key, kidGroupValues(key, *group));
        clips.append(clip);
        return;
    }
    for (const auto& child : element.children)
        kidCollectEntries(*child, clips);
}
} // namespace

KP_REGISTER_CLASS(KIDQTakeXMLClip, KPObject);
KP_REGISTER_CLASS(KIDQTakeXMLFile, KPObject);

const QStringList& KIDQTakeXMLClip::groupKeys()
{
    static const QStringList keys{QStringLiteral("fileData"), QStringLiteral("clipData"), QStringLiteral("lutData"),
                                  QStringLiteral("cameraData"), QStringLiteral("noteData")};
    return keys;
}

QVariant KIDQTakeXMLClip::valueForKey(const QString& key) const
{
    // Group keys are settled here even when the log lacks the group, so an absent one gives null
    // and does not reach KPObject.
    if (groupKeys().contains(key))
        return mGroups.contains(key) ? mGroups.value(key) : QVariant();
    if (key == QLatin1String("displayName"))
        return displayName();
    return KPObject::valueForKey(key);
}

QString KIDQTakeXMLClip::displayName() const
{
    const QVariantMap clip = group(QStringLiteral("clipData"));
    // For example "A.mov · Scene 12 · Take 3"; scene and take drop out separately when absent.
    QStringList parts{filename()};
    if (clip.contains(QStringLiteral("scene")))
        parts.append(QStringLiteral("Scene %1").arg(clip.value(QStringLiteral("scene")).toString()));
    if (clip.contains(QStringLiteral("take")))
        parts.append(QStringLiteral("Take %1").arg(clip.value(QStringLiteral("take")).toString()));
    return parts.join(QStringLiteral(" · "));
}

void KIDQTakeXMLFile::initWithPath(const QString& path)
{
    mPath = path;
    // Cleared before reading, so a repeated call with an unreadable file does not keep the earlier
    // clips.
    mClips.clear();
    const std::unique_ptr<KIDLogXMLElement> root = KIDLogXMLDocument::read(path, staticClassName());
    if (root)
        kidCollectEntries(*root, mClips);
}
