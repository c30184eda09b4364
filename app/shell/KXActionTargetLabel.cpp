/*
 * Maps ten selectors to label changes, which KXActionTargetUserInfo carries out by running the
 * given function on the user info of each selected owner. Every path keeps the stored label within
 * 0 to kxHighestLabel.
 */
#include "app/shell/KXActionTargetLabel.h"

#include "app/shell/KXActionTargetUserInfo.h"
#include "model/KXUserInfo.h"
#include "platform/core/KPClassRegistry.h"

#include <algorithm>

KP_REGISTER_CLASS(KXActionTargetLabel, KXAbstractActionTargetSelectedVersions);

namespace {
constexpr qint64 kxHighestLabel = 7;
}

KXActionTargetLabel::KXActionTargetLabel()
{
    QStringList selectors;
    for (int label = 0; label <= kxHighestLabel; ++label) {
        const QString selector = QStringLiteral("setLabelTo%1:").arg(label);
        selectors.append(selector);
        setActionHandler(selector, [this, label](QObject*) { setLabelOfSelectedVersionsTo(label); });
    }
    selectors << QStringLiteral("increaseLabel:") << QStringLiteral("decreaseLabel:");
    setActionHandler(QStringLiteral("increaseLabel:"), [this](QObject*) { increaseLabel(); });
    setActionHandler(QStringLiteral("decreaseLabel:"), [this](QObject*) { decreaseLabel(); });
    setSelectors(selectors);
}

void KXActionTargetLabel::setLabelOfSelectedVersionsTo(quint64 label)
{
    // The limit is applied while the number is still unsigned, so one too large for qint64 becomes
    // 7 rather than a negative label.
    const qint64 value = static_cast<qint64>(std::min<quint64>(label, kxHighestLabel));
    KXActionTargetUserInfo::writeUserInfoOfSelectedOwners([value](KXUserInfo& info) { info.setLabel(value); });
}

void KXActionTargetLabel::increaseLabel()
{
    // Each owner steps from its own label: none counts as 0 and becomes 1, 3 becomes 4, and 7
    // stays 7.
    KXActionTargetUserInfo::writeUserInfoOfSelectedOwners(
        [](KXUserInfo& info) { info.setLabel(std::min(info.label().value_or(0) + 1, kxHighestLabel)); });
}

void KXActionTargetLabel::decreaseLabel()
{
    // A label of 0 stays 0, and an owner without a label gets 0 stored.
    KXActionTargetUserInfo::writeUserInfoOfSelectedOwners(
        [](KXUserInfo& info) { info.setLabel(std::max<qint64>(info.label().value_or(0) - 1, 0)); });
}
