#pragma once

#include "jobs/engine/tools/internal/KVNFileToolsError.h"

inline const QString KVNRenderErrorDomain = QStringLiteral("kvnrender");
// The exit code of a run whose tool could not be started (KXTaskToolNotStartedExitCode).
inline constexpr qint32 KXRenderToolNotStartedCode = 127;

// An error of kvnrender by its exit code: 101 a destination file exists (or the run was
// cancelled), 102 no write access to the destination, 127 the tool could not be started (the
// shared tool-run text); every other code "Unknown Error".
class KVNRenderError : public KVNFileToolsError
{
public:
    static KVNRenderError errorWithCode(qint32 code);
    QString localizedDescription() const override;
    QString shortDescription() const override;

private:
    explicit KVNRenderError(qint32 code) : KVNFileToolsError(KVNRenderErrorDomain, code) {}
};
