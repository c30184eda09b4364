#pragma once

class QObject;
class QWidget;

// NSWindow(KXFieldEditor). A window's field editor is its focused text-editing widget (a line
// edit, a text edit, a spin box or an editable combo box that is not read-only); Qt keeps no
// shared editor, so nothing is ever created.
namespace KUWindowFieldEditor {
// The field editor when it is the object or lies inside it; null otherwise. The flag is
// accepted for the callers' sake and changes nothing.
QWidget* fieldEditorForObject(QWidget* window, const QObject* object, bool createIfNonexistent);
// The window's current field editor, null when none.
QWidget* currentFieldEditor(QWidget* window);
} // namespace KUWindowFieldEditor
