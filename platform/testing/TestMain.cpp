/*
 * Runs the gtest tests with private folders, without a QApplication.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zem::testing::TestEnvironment::Install();
    return RUN_ALL_TESTS();
}
