#include <gtest/gtest.h>
TEST(KXTokenView, Placeholder) {}
