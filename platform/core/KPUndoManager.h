#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Undo and redo of registered closures, in groups with action names. Registration while
// undoing fills the redo stack; any other registration clears it. With groupsByEvent (the
// default) a registration outside an open group opens one that stays open until
// endUndoGrouping(), undo() or closeImplicitGroup().
class KPUndoManager
{
public:
    using Action = std::function<void()>;

    KPUndoManager();
    ~KPUndoManager();

    void registerUndo(Action action);
    void setActionName(const QString& name);

    void beginUndoGrouping();
    void endUndoGrouping();
    // Closes the group opened by a registration outside an explicit group.
    void closeImplicitGroup();
    int groupingLevel() const;
    bool groupsByEvent() const { return mGroupsByEvent; }
    void setGroupsByEvent(bool flag) { mGroupsByEvent = flag; }

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return mUndoing; }
    bool isRedoing() const { return mRedoing; }
    QString undoActionName() const;
    QString redoActionName() const;

    void disableUndoRegistration() { ++mDisabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return mDisabled == 0; }
    void removeAllActions();
    // 0: no limit.
    void setLevelsOfUndo(int levels) { mLevels = levels; }

private:
    struct Group
    {
        QString name;
        std::vector<Action> actions;
    };
    std::vector<Group>& target();
    void run(std::vector<Group>& from, bool undoing);

    std::vector<Group> mUndo;
    std::vector<Group> mRedo;
    int mOpen = 0;
    bool mImplicit = false;
    bool mGroupsByEvent = true;
    bool mUndoing = false;
    bool mRedoing = false;
    int mDisabled = 0;
    int mLevels = 0;
};
