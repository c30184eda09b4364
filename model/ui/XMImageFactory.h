#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPColor.h"

#include <QColor>
#include <QImage>
#include <QStringList>

class QMenu;

// The library model's images by name. imageNamed() looks in the application's registered
// images first, then in the model's own resources (the name as given, then with ".png", then
// ".jpg"), and registers what it found there, so that later lookups find it directly; a null
// image when neither has it.
namespace XMImageFactory {
QImage imageNamed(const QString& name);
// The application's named images (the platform's named-image registry).
void registerImage(const QString& name, const QImage& image);
bool isImageRegistered(const QString& name);

// "task_failed", "task_ok", "task_placeholder", "task_restarted", "task_running".
QStringList activityTaskImageNames();
// "activityfailed", "activityfinished", "activityrestart", "activityrunning".
QStringList standardActivityImageNames();

// The images behind the model's image names.
QList<QImage> labelImages();
QImage binTypeImage(const KXVersion& version);
QImage flagImage(const KXUserInfo& info);
QImage flagImage(const KXResourceOwner& owner);
} // namespace XMImageFactory

// The label menu of the application's interface (the controller never creates it): the items
// from index 3 take the eight label names when the application is about to finish launching.
namespace XMLabelMenu {
void setLabelMenu(QMenu* menu);
QMenu* labelMenu();
// Writes the current names into items 3 to 10; items 0 to 2 are left alone.
void updateLabelMenu();
} // namespace XMLabelMenu
