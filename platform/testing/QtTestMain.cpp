#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/testing/TestEnvironment.h"

int main(int argc, char** argv) {
    // Widgets are real but never shown on a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    zem::testing::TestEnvironment::Install();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
