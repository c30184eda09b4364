/*
 * Keeps undoable closures in two stacks of groups and replays them. registerUndo() appends to the
 * open group; undo() and redo() hand a stack to run(), which takes its last group and executes it
 * while a flag steers the closures' own registrations onto the opposite stack. Nested groupings
 * share the outermost group, and undo() and redo() do nothing while an explicit one is open.
 */
#include "platform/core/KPUndoManager.h"

KPUndoManager::KPUndoManager() = default;
KPUndoManager::~KPUndoManager() = default;

std::vector<KPUndoManager::Group>& KPUndoManager::target()
{
    return mUndoing ? mRedo : mUndo;
}

void KPUndoManager::registerUndo(Action action)
{
    if (mDisabled > 0 || !action)
        return;
    if (mUndoing || mRedoing) {
        target().back().actions.push_back(std::move(action));
        return;
    }
    mRedo.clear();
    if (mOpen == 0) {
        if (!mGroupsByEvent)
            return;
        beginUndoGrouping();
        mImplicit = true;
    }
    mUndo.back().actions.push_back(std::move(action));
}

void KPUndoManager::setActionName(const QString& name)
{
    std::vector<Group>& stack = target();
    if (!stack.empty())
        stack.back().name = name;
}

void KPUndoManager::beginUndoGrouping()
{
    // Only the outermost call adds a group. With a limit of 2, opening a third group drops the
    // oldest.
    if (mOpen++ == 0) {
        mUndo.push_back({});
        if (mLevels > 0 && int(mUndo.size()) > mLevels)
            mUndo.erase(mUndo.begin());
    }
}

void KPUndoManager::endUndoGrouping()
{
    if (mOpen == 0)
        return;
    if (--mOpen == 0) {
        mImplicit = false;
        if (!mUndo.empty() && mUndo.back().actions.empty())
            mUndo.pop_back();
    }
}

void KPUndoManager::closeImplicitGroup()
{
    if (mImplicit && mOpen == 1)
        endUndoGrouping();
}

int KPUndoManager::groupingLevel() const
{
    return mOpen;
}

bool KPUndoManager::canUndo() const
{
    // An open group may still be empty, so the size of the stack does not tell.
    for (const Group& g : mUndo)
        if (!g.actions.empty())
            return true;
    return false;
}

bool KPUndoManager::canRedo() const
{
    return !mRedo.empty();
}

QString KPUndoManager::undoActionName() const
{
    return mUndo.empty() ? QString() : mUndo.back().name;
}

QString KPUndoManager::redoActionName() const
{
    return mRedo.empty() ? QString() : mRedo.back().name;
}

void KPUndoManager::run(std::vector<Group>& from, bool undoing)
{
    Group group = std::move(from.back());
    from.pop_back();
    std::vector<Group>& to = undoing ? mRedo : mUndo;
    // The receiving group must exist before the actions run, because registerUndo() appends to its
    // back. It is dropped below when nothing was registered.
    to.push_back({group.name, {}});
    (undoing ? mUndoing : mRedoing) = true;
    // Latest first: A, B is undone as B, A, and the inverses registered in that order are redone
    // as A, B.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    (undoing ? mUndoing : mRedoing) = false;
    if (to.back().actions.empty())
        to.pop_back();
}

void KPUndoManager::undo()
{
    closeImplicitGroup();
    if (mOpen > 0 || mUndo.empty())
        return;
    run(mUndo, true);
}

void KPUndoManager::redo()
{
    closeImplicitGroup();
    if (mOpen > 0 || mRedo.empty())
        return;
    run(mRedo, false);
}

void KPUndoManager::enableUndoRegistration()
{
    if (mDisabled > 0)
        --mDisabled;
}

void KPUndoManager::removeAllActions()
{
    mUndo.clear();
    mRedo.clear();
    mOpen = 0;
    mImplicit = false;
}
