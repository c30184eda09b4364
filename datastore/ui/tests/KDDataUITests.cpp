/*
 * Passes if kdInstallUserInterface links and returns; nothing else is checked.
 */
#include "datastore/ui/KDUserInterfaceWindows.h"

#include <gtest/gtest.h>

TEST(KDUserInterfaceWindows, Placeholder)
{
    kdInstallUserInterface();
}
