/*
 * Turns the stored flag, label and rating of a user-info record into display texts, an image name
 * and a colour, and offers each of them by key. The getters compute from the stored values on
 * every call and read an unset value as false or 0. valueForKey sends a derived key to its getter,
 * while keyPathsForValuesAffectingValueForKey names the stored value behind it, so a new derived
 * key needs an entry in both tables.
 */
#include "model/KXUserInfo.h"

#include "model/KXLabelController.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QHash>

KP_REGISTER_CLASS(KXUserInfo, KDManagedObject);

QString KXUserInfo::flagImageName() const
{
    return flag().value_or(false) ? QStringLiteral("flagon.png") : QStringLiteral("flagoff.png");
}

QString KXUserInfo::flagString() const
{
    return flag().value_or(false) ? QStringLiteral("Flagged") : QStringLiteral("Not Flagged");
}

std::optional<KPColor> KXUserInfo::labelColorForLabel(qint64 label)
{
    static const KPColor colors[] = {
        KPColor::calibratedRGB(0.894f, 0.195f, 0.170f), KPColor::calibratedRGB(0.913f, 0.640f, 0.188f),
        KPColor::calibratedRGB(0.932f, 0.904f, 0.202f), KPColor::calibratedRGB(0.224f, 0.924f, 0.190f),
        KPColor::calibratedRGB(0.149f, 0.328f, 0.889f), KPColor::calibratedRGB(0.572f, 0.158f, 0.917f),
        KPColor::calibratedRGB(0.527f, 0.527f, 0.527f),
    };
    // Labels count from 1 and the table from 0, so label 3 reads colors[2]. This check has to come
    // before the indexing, since 0 or 8 would read outside the table.
    if (label < 1 || label > 7)
        return std::nullopt;
    return colors[label - 1];
}

std::optional<KPColor> KXUserInfo::labelColor() const
{
    return labelColorForLabel(label().value_or(0));
}

QString KXUserInfo::labelString() const
{
    return KXLabelController::sharedController().labelValueAtIndex(label().value_or(0));
}

QString KXUserInfo::ratingString() const
{
    return kpFormat("Rating %i of 5", int(rating().value_or(0)));
}

QVariant KXUserInfo::valueForKey(const QString& key) const
{
    using Getter = QVariant (*)(const KXUserInfo&);
    // The table is built once and shared by all records, so its lambdas capture nothing and take
    // the record as an argument.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("flagImageName"), [](const KXUserInfo& u) { return QVariant(u.flagImageName()); }},
        {QStringLiteral("flagString"), [](const KXUserInfo& u) { return QVariant(u.flagString()); }},
        {QStringLiteral("labelColor"),
         [](const KXUserInfo& u) {
             const std::optional<KPColor> c = u.labelColor();
             // No colour becomes an invalid QVariant, not a default colour.
             return c ? QVariant::fromValue(*c) : QVariant();
         }},
        {QStringLiteral("labelString"), [](const KXUserInfo& u) { return QVariant(u.labelString()); }},
        {QStringLiteral("ratingString"), [](const KXUserInfo& u) { return QVariant(u.ratingString()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    return KDManagedObject::valueForKey(key);
}

QStringList KXUserInfo::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("flagImageName"), {QStringLiteral("flag")}},
        {QStringLiteral("flagString"), {QStringLiteral("flag")}},
        {QStringLiteral("labelColor"), {QStringLiteral("label")}},
        {QStringLiteral("labelString"), {QStringLiteral("label")}},
        {QStringLiteral("ratingString"), {QStringLiteral("rating")}},
    };
    // Keys that are not derived here keep the dependencies the base class gives them.
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
