#include "platform/ui/KPAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>

namespace {
// Top-level widgets of no window class of Qt's: a frame, or a dialog for dialog windows.
QAccessibleInterface* kpWindowAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || qobject_cast<QDialog*>(widget) || qobject_cast<QMainWindow*>(widget) ||
        qobject_cast<QMenu*>(widget))
        return nullptr;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
        return nullptr;
    // Only widgets whose class has no interface of its own (a plain widget's is a client area).
    const QMetaObject* meta = widget->metaObject();
    if (meta != &QWidget::staticMetaObject && meta->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, type == Qt::Window ? QAccessible::Window : QAccessible::Dialog);
}

// Names the icon-only buttons as they are polished, before assistive technologies read them.
class KPButtonNamer : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show || event->type() == QEvent::ToolTipChange)
            if (auto* button = qobject_cast<QAbstractButton*>(object))
                if (const QString name = KPAccessibility::fallbackNameOfButton(button); !name.isEmpty())
                    button->setAccessibleName(name);
        return false;
    }
};
} // namespace

namespace KPAccessibility {

void install()
{
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    QAccessible::installFactory(&kpWindowAccessible);
    qApp->installEventFilter(new KPButtonNamer);
}

QString wordsOfIdentifier(const QString& identifier)
{
    QString name = identifier;
    if (name.endsWith(QLatin1String("Button")) && name.size() > 6)
        name.chop(6);
    QString words;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('_') || c == QLatin1Char('-')) {
            words += QLatin1Char(' ');
            continue;
        }
        if (i > 0 && c.isUpper() && !name.at(i - 1).isUpper() && !words.endsWith(QLatin1Char(' ')))
            words += QLatin1Char(' ');
        words += words.isEmpty() || words.endsWith(QLatin1Char(' ')) ? c.toUpper() : c;
    }
    return words.simplified();
}

QString fallbackNameOfButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || !button->text().trimmed().isEmpty() || !button->accessibleName().isEmpty())
        return {};
    if (!button->toolTip().isEmpty())
        return button->toolTip();
    return wordsOfIdentifier(button->objectName());
}

} // namespace KPAccessibility
