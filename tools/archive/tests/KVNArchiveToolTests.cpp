/*
 * Holds one empty test that passes once it builds.
 */
#include <gtest/gtest.h>
TEST(KVNArchivePlaceholder, Builds) {}
