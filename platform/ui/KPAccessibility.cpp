#include "platform/ui/KPAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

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

// An item pressed through its accessible action runs while its menu shows. A window it shows takes
// Qt's focus window, but Qt leaves its active window alone while a popup is up, and nothing mends
// that when the popup closes: the new window (a wizard, a panel) took no keys, and a focus change
// back to it from outside changed nothing, as it had the focus window already. Once the last popup
// has closed, the top-level widget of the focus window becomes the active window.
class KPActiveWindowAfterPopups : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !object->isWidgetType() ||
            static_cast<QWidget*>(object)->windowType() != Qt::Popup || mPending)
            return false;
        mPending = true;
        // After the popup's own closing, which runs past this hide.
        QTimer::singleShot(0, this, [this] {
            mPending = false;
            if (QApplication::activePopupWidget())
                return;
            QWindow* focus = QGuiApplication::focusWindow();
            if (!focus)
                return;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == focus) {
                    if (top != QApplication::activeWindow() && top->isVisible())
                        QApplication::setActiveWindow(top);
                    return;
                }
        });
        return false;
    }

private:
    bool mPending = false;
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
    qApp->installEventFilter(new KPActiveWindowAfterPopups);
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
