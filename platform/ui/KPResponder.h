#pragma once

#include "platform/core/KPObject.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// What a menu item, toolbar item or button shows to the validation of its action.
struct KPValidatedItem
{
    KPValidatedItem(QString action = {}, qint64 tag = 0, QString title = {}, QString keyEquivalent = {})
        : action(std::move(action)), tag(tag), title(std::move(title)), keyEquivalent(std::move(keyEquivalent))
    {
    }
    QString action; // selector text, "newFolder:"
    qint64 tag;
    QString title;
    QString keyEquivalent;
};

// An object of the action chain. Actions are named by their selector text ("newFolder:"); a
// responder answers the actions it has a handler for, and hands everything else to its next
// responder when the chain is walked.
class KPResponder : public KPObject
{
    KP_OBJECT(KPResponder)

public:
    using ActionHandler = std::function<void(QObject* sender)>;

    KPResponder() = default;
    ~KPResponder() override;

    KPResponder* nextResponder() const { return mNextResponder; }
    void setNextResponder(KPResponder* responder);

    // True for the actions with a handler; subclasses may answer differently (an action target
    // answers its own actions only while it is valid), but only for actions of knownActions().
    virtual bool respondsToAction(const QString& action) const;
    // Every action the responder may answer: its handlers' by default. A subclass that answers
    // more lists them here and calls noteActionsChanged() when the list changes.
    virtual QStringList knownActions() const;
    // Counts every change of a responder's known actions, of a next responder and every
    // responder's end, so that the action chain's index knows when to build itself again.
    static quint64 actionsGeneration();
    // Runs the handler; false when the responder has none for the action.
    bool tryToPerform(const QString& action, QObject* sender);
    void setActionHandler(const QString& action, ActionHandler handler);

    // The answer of validateMenuItem:, or none when the responder does no menu validation (the
    // item is then enabled whenever the responder answers its action).
    virtual std::optional<bool> validateMenuItem(const KPValidatedItem& item);

    virtual bool acceptsFirstResponder() const { return false; }

    // The responder standing for a widget: the widget itself when its class is a responder,
    // else the one attached to it (which the widget does not own); null for neither.
    static KPResponder* responderForWidget(const QWidget* widget);
    static void attachResponder(QWidget* widget, KPResponder* responder);

protected:
    static void noteActionsChanged();

private:
    KPResponder* mNextResponder = nullptr;
    QHash<QString, ActionHandler> mHandlers;
};
