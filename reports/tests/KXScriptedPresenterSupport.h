#pragma once

// The report tests' scripted presenter: installed as the shared one, its save panels answered
// with files in a folder and counted.

#include "platform/ui/KPPresenter.h"

#include <QDir>
#include <QString>
#include <memory>

// A scripted presenter installed as the shared one, its unexpected calls not failures.
inline KPScriptedPresenter* kxInstallScriptedPresenter()
{
    auto scripted = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* presenter = scripted.get();
    presenter->setFailureHandler([](const QString&) {});
    KPPresenter::install(std::move(scripted));
    return presenter;
}

// Answers the presenter's next save panel with the file name in folder; the file's path.
inline QString kxAnswerSave(KPScriptedPresenter& presenter, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    presenter.answerSavePanel({KPModalResponseOK, {path}});
    return path;
}

// How many save panels the presenter has been asked to show.
inline int kxSavePanelCount(const KPScriptedPresenter& presenter)
{
    int count = 0;
    for (const auto& call : presenter.calls())
        count += call.kind == QStringLiteral("save");
    return count;
}
