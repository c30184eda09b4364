// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXGradeProperties.h"

#include "model/KXGradeBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"

QString KXGradeProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    // An absent uid comes back as a null string, so test isEmpty() before using it as a lookup
    // key.
    return v.toString();
}

void KXGradeProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXGradeProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXGradeProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

QString KXGradeProperties::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXGradeProperties::setName(const QString& value)
{
    setValueForKey(value, QStringLiteral("name"));
}

std::optional<bool> KXGradeProperties::isEnabled() const
{
    const QVariant v = valueForKey(QStringLiteral("isEnabled"));
    // The key includes the "is" prefix, unlike "modified" below, so the literals cannot be derived
    // from one naming rule.
    return kxOptionalBool(v);
}

void KXGradeProperties::setIsEnabled(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("isEnabled"));
}

std::optional<bool> KXGradeProperties::modified() const
{
    const QVariant v = valueForKey(QStringLiteral("modified"));
    // Returns the stored flag as it is; it is not worked out by comparing the grade with anything.
    return kxOptionalBool(v);
}

void KXGradeProperties::setModified(std::optional<bool> value)
{
    // The other setters here do not call this one, so changing a name or frame index through them
    // does not set the flag by itself.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("modified"));
}

std::optional<qint64> KXGradeProperties::frameIndex() const
{
    const QVariant v = valueForKey(QStringLiteral("frameIndex"));
    // Frame 0 is a valid number and must not be taken for "no frame"; test has_value() rather than
    // the number.
    return kxOptionalInteger(v);
}

void KXGradeProperties::setFrameIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("frameIndex"));
}

KXGradeBinInfoRef KXGradeProperties::gradeBin() const
{
    // Null when the grade is in no bin, or when the link holds an object of another class.
    return std::dynamic_pointer_cast<KXGradeBinInfo>(objectForKey(QStringLiteral("gradeBin")));
}

void KXGradeProperties::setGradeBin(const KXGradeBinInfoRef& value)
{
    setObjectForKey(value, QStringLiteral("gradeBin"));
}

KXVideoClipRef KXGradeProperties::videoClip() const
{
    return std::dynamic_pointer_cast<KXVideoClip>(objectForKey(QStringLiteral("videoClip")));
}

void KXGradeProperties::setVideoClip(const KXVideoClipRef& value)
{
    // The clip and the video version are independent keys: setting one here neither clears nor
    // updates the other.
    setObjectForKey(value, QStringLiteral("videoClip"));
}

KXVideoVersionRef KXGradeProperties::videoVersion() const
{
    return std::dynamic_pointer_cast<KXVideoVersion>(objectForKey(QStringLiteral("videoVersion")));
}

void KXGradeProperties::setVideoVersion(const KXVideoVersionRef& value)
{
    setObjectForKey(value, QStringLiteral("videoVersion"));
}

KXGradeRef KXGradeProperties::copiedFromGrade() const
{
    // The source is itself a grade, so repeated calls can follow a series of copies back until the
    // result is null.
    return std::dynamic_pointer_cast<KXGrade>(objectForKey(QStringLiteral("copiedFromGrade")));
}

void KXGradeProperties::setCopiedFromGrade(const KXGradeRef& value)
{
    // Records the link only; no name, flag or frame index is copied from the given grade.
    setObjectForKey(value, QStringLiteral("copiedFromGrade"));
}
