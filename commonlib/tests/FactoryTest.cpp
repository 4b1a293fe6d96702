#include <gtest/gtest.h>

#include "tolvane/Tolvane.h"

namespace {

TEST(TolvaneFactory, placeholder) {
    void* object = nullptr;
    EXPECT_EQ(tolvane_create("{00000000-0000-0000-0000-000000000000}", nullptr, &object),
              TOLVANE_E_CLASSNOTREG);
}

}  // namespace
