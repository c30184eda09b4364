/*
 * Builds the texts that describe an archived resource from its archive's path, parts and tapes.
 */
#include "model/KXArchiveResource.h"

#include "model/KXArchive.h"
#include "model/KXArchiveSlice.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"

KP_REGISTER_CLASS(KXArchiveResource, KXFileResource);

// The archive keeps no tape set of its own: the tape set of its first part's tape.
QString KXArchiveResource::label() const
{
    KXArchiveRef a = archive();
    if (!a)
        return QString();
    // Parts without a tape, or whose tape is in no set, are passed over, whereas
    // KXArchive::tapeSet() asks the first part alone.
    for (const KXArchiveSliceRef& part : a->parts())
        if (KXTapeRef tape = part->tape())
            if (KXTapeSetRef set = tape->tapeSet())
                return set->name();
    return QString();
}

QString KXArchiveResource::shortIdentifier() const
{
    KXArchiveRef a = archive();
    return a ? kpLastPathComponent(a->relativePath()) : QString();
}

QString KXArchiveResource::mediaIdentifier() const
{
    KXArchiveRef a = archive();
    QStringList tapes;
    if (a)
        for (const KXArchiveSliceRef& part : a->parts()) {
            KXTapeRef tape = part->tape();
            // A part without a tape still takes its place in the list: tape A1 followed by such a
            // part gives "[A1; ]". Without an archive the brackets stay empty.
            tapes.append(tape ? tape->identifier() : QString());
        }
    return QStringLiteral("[") + tapes.join(QStringLiteral("; ")) + QStringLiteral("]") +
           kpFormat(" %@", a ? a->relativePath() : QString());
}
