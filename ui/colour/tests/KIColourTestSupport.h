/*
 * Helpers that let the colour tests watch side effects: cursor calls, log items and answered
 * actions. The cursor and the log capture hook themselves into shared state in their constructors
 * and undo it in their destructors, so a test holds them as locals for as long as it wants to
 * watch.
 */
#pragma once

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/ui/KPCursor.h"
#include "platform/ui/KPResponder.h"

#include <QStringList>
#include <utility>

// A cursor that records its calls ("detach", "hide", "warp x,y", "show", "attach") and answers
// the error numbers set; installed while it lives.
class KIRecordingCursor : public KPCursor
{
public:
    // install() hands back the cursor that was in place and the destructor restores it, so nested
    // instances must end in reverse order.
    KIRecordingCursor() { mPrevious = KPCursor::install(this); }
    ~KIRecordingCursor() override { KPCursor::install(mPrevious); }

    bool isDetachSupported() const override { return supported; }
    int hide() override { return record(QStringLiteral("hide"), 0); }
    int show() override { return record(QStringLiteral("show"), 0); }
    int detach(const QPoint& global) override
    {
        detachPoint = global;
        return record(QStringLiteral("detach"), detachError);
    }
    int attach() override { return record(QStringLiteral("attach"), attachError); }
    int warp(const QPoint& global) override
    {
        return record(QStringLiteral("warp %1,%2").arg(global.x()).arg(global.y()), warpError);
    }
    // Counted apart from calls, so it does not show up in the recorded sequence.
    void returnToDetachPoint() override { ++returns; }

    bool supported = true;
    int detachError = 0;
    int warpError = 0;
    int attachError = 0;
    QStringList calls;
    QPoint detachPoint;
    int returns = 0;

private:
    int record(const QString& call, int error)
    {
        // The call is noted whatever error is answered, so a failing call appears in the list too.
        calls << call;
        return error;
    }
    KPCursor* mPrevious = nullptr;
};

// Collects the log items for the scope.
class KILogCapture
{
public:
    KILogCapture() : mItems(std::make_shared<KUUnitTestAppender>(3)) { KULogger::sharedLogger().subscribe(mItems); }
    ~KILogCapture() { KULogger::sharedLogger().unsubscribe(mItems); }
    // Reading empties the store, here and in messages(), so a second read yields just what was
    // logged in between.
    QList<KULogItemRef> taken()
    {
        const QList<KULogItemRef> items = mItems->receivedLogItems();
        mItems->clearLog();
        return items;
    }
    QStringList messages()
    {
        const QStringList texts = mItems->receivedLogStatements();
        mItems->clearLog();
        return texts;
    }

private:
    std::shared_ptr<KUUnitTestAppender> mItems;
};

// A target counting the action it answers.
class KIActionCounter : public KPResponder
{
public:
    explicit KIActionCounter(const QString& action = QStringLiteral("colourChanged:"))
    {
        setActionHandler(action, [this](QObject*) { ++count; });
    }
    int count = 0;
};
