#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KVFilterUnits, EveryUnitLoads)
{
    QString message;
    EXPECT_TRUE(kvtLoadUnits(&message)) << message.toStdString();
}

} // namespace
