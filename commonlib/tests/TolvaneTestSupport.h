#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tolvane/Tolvane.h"

// Checks that the call throws the library's error with exactly this number, source and description.
inline void ExpectAutomationError(const std::function<void()>& call, std::int32_t number,
                                  const std::string& source, const std::string& description) {
    try {
        call();
        ADD_FAILURE() << "no error was raised; expected " << source << " " << number;
    } catch (const tolvane::AutomationError& e) {
        EXPECT_EQ(e.Number(), number);
        EXPECT_EQ(e.Source(), source);
        EXPECT_EQ(e.Description(), description);
    }
}

// Runs a command through /bin/sh and returns what it printed, without the last line end.
std::string CommandOutput(const std::string& command);
