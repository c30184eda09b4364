#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QList>
#include <memory>

class KUEnumElement;

// The report export sheet, opened on the library window in the format of the command (or, for
// exportReports:, in the one it last had). Valid while the current folder lists versions, or is
// the volumes root or a project's volumes folder.
class KXActionTargetReportExport : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetReportExport)

public:
    KXActionTargetReportExport();
    ~KXActionTargetReportExport() override;

    // A new sheet ("KXReportExportSheetController", by class name), the element selected in its
    // format enumeration when given, begun on the library window; kept until it ends.
    void reportAsFormat(const std::shared_ptr<KUEnumElement>& format);
    int openSheetCount() const { return static_cast<int>(mSheets.size()); }

private:
    void checkValidity();

    KPKeyValueObservation mFolderObservation;
    KPKeyValueObservation mVersionsObservation;
    QList<std::shared_ptr<KPObject>> mSheets;
};
