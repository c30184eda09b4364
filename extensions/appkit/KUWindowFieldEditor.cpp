/*
 * Finds the widget in which a window's text is being edited and tells whether it belongs to a
 * given object. fieldEditorForObject takes the editor from currentFieldEditor and climbs its
 * parents to look for the object. Nothing is stored, so an answer holds until focus or read-only
 * state changes.
 */
#include "extensions/appkit/KUWindowFieldEditor.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
bool isTextEditing(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}
} // namespace

QWidget* KUWindowFieldEditor::currentFieldEditor(QWidget* window)
{
    if (!window)
        return nullptr;
    // Any widget of the window may be passed, as the search starts at its top-level window.
    // Without a focus widget the casts in isTextEditing all fail and the result is null.
    QWidget* focus = window->window()->focusWidget();
    return isTextEditing(focus) ? focus : nullptr;
}

QWidget* KUWindowFieldEditor::fieldEditorForObject(QWidget* window, const QObject* object, bool)
{
    QWidget* editor = currentFieldEditor(window);
    if (!editor || !object)
        return nullptr;
    for (const QObject* walk = editor; walk; walk = walk->parent()) {
        if (walk == object)
            return editor;
    }
    return nullptr;
}
