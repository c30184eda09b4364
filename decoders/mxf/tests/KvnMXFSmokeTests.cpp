/*
 * Checks that preparing frame offsets for a missing file leaves duration zero.
 */
#include "decoders/mxf/KvnMXFFile.h"

#include <gtest/gtest.h>

TEST(KvnMXFSmoke, MissingFileHasNoFrames)
{
    KvnMXFFile file(QStringLiteral("/nonexistent/X.MXF"));
    file.prepareFrameOffsets();
    EXPECT_EQ(file.duration(), 0);
}
