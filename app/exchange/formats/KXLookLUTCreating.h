#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The role whose class makes look LUTs for the IRCP export (KUExtensionRegistry). The export
// asks the registry for an instance, runs it on a private worker and unpacks the archives.
inline const QString KXLookLUTCreatorRole = QStringLiteral("com.korvane.exchange.lookLUTCreator");

// What the class registered for the LUT-creator role answers. Every call may block: the export
// calls it off the main thread.
class KXLookLUTCreating
{
public:
    virtual ~KXLookLUTCreating() = default;
    // Whether LUTs can be made now; when not, unavailableReason() says why in a line the export
    // shows as its note (empty when the creator has no reason to give).
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;
    // One ".zip" archive per look file, written at the destination of the same index; true when
    // every archive was written. Blocks until every look has been handled.
    virtual bool writeLUTsForLooks(const QStringList& lookPaths, const QString& format, const QStringList& destinations) = 0;
    // The text of the last failure, empty after a run without one.
    virtual QString status() const = 0;
    // Where the step texts of a run go ("Contacting ARRI server…" and the like), each handed
    // over on the main thread; the export's progress sheet shows them. None by default.
    virtual void setStepTextHandler(std::function<void(const QString& text)> handler) { (void)handler; }
};
