/*
 * Drives an undo manager with a single integer whose setter registers its own inverse, through
 * explicit and implicit groups, redo, and disabled registration.
 */
#include "platform/core/KPUndoManager.h"

#include <gtest/gtest.h>

namespace {

TEST(KPUndoManager, GroupsNamesAndRedo)
{
    KPUndoManager undo;
    int value = 0;
    // Undoing calls the setter again, and what it registers then becomes the redo.
    std::function<void(int)> set = [&](int v) {
        const int old = value;
        value = v;
        undo.registerUndo([&, old] { set(old); });
    };
    undo.beginUndoGrouping();
    set(1);
    set(2);
    undo.setActionName(QStringLiteral("Twice"));
    undo.endUndoGrouping();
    set(3); // an implicit group of its own
    EXPECT_EQ(undo.undoActionName(), QString());
    // The implicit group takes 3 back to 2; the named group then takes both its changes back to 0
    // in one step.
    undo.undo();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Twice"));
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Twice"));
    undo.redo();
    EXPECT_EQ(value, 2);
    undo.redo();
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    set(5); // a new change clears what could be redone
    EXPECT_FALSE(undo.canRedo());
    undo.disableUndoRegistration();
    set(6);
    undo.enableUndoRegistration();
    // The change to 6 was not registered, so this undoes the one to 5 and restores 2.
    undo.undo();
    EXPECT_EQ(value, 2);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
}

} // namespace
