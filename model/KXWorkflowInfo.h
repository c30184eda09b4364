/*
 * Puts the concrete entity class on top of its generated property base.
 */
#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXWorkflowInfoProperties.h"

// The library entity "WorkflowInfo".
class KXWorkflowInfo : public KXWorkflowInfoProperties
{
    KP_OBJECT(KXWorkflowInfo)
};
