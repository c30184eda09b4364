#pragma once

class KDManagedObjectContext;

// What the configurator of the role "com.korvane.model.configurator" may add to the model
// manager's consistency step: called with the main context inside the consistency transaction
// when the configurator derives from this interface.
class KXModelConfigurator
{
public:
    virtual ~KXModelConfigurator() = default;
    virtual void performAdditionalConistencyChecksWithContext(KDManagedObjectContext* context) = 0;
};
