/*
 * Builds a menu title from a screen's index in the application's list and its trimmed model name.
 */
#include "shared/shell/KXScreenTitles.h"

#include <QGuiApplication>
#include <QScreen>

QString KXScreenTitles::name(const QScreen* screen)
{
    const QString model = screen ? screen->model().trimmed() : QString();
    return model.isEmpty() ? QStringLiteral("Unknown") : model;
}

QString KXScreenTitles::titleForPosition(int position, const QString& name)
{
    static const char* const ordinals[] = {"First", "Second", "Third", "Fourth"};
    const QString ordinal = position >= 0 && position < 4 ? QString::fromLatin1(ordinals[position]) : QStringLiteral("Some");
    // Both values go in with one call, so a "%1" inside a model name stays as it is.
    return QStringLiteral("%1 Screen (%2)").arg(ordinal, name);
}

QString KXScreenTitles::title(const QScreen* screen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A null screen is not found, so it reads "Some Screen (Unknown)".
    return titleForPosition(int(screens.indexOf(const_cast<QScreen*>(screen))), name(screen));
}
