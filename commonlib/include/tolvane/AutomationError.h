#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "tolvane/Export.h"

namespace tolvane {

// The one error every class of the library throws where a method fails: a number (a system error number,
// an object-defined number such as 0x800403E8 + n, or one of the small run-time numbers like 5 and 13),
// the name of what failed, and a text for the user.
class TOLVANE_API AutomationError : public std::exception {
public:
    AutomationError(std::int32_t number, std::string source, std::string description);
    ~AutomationError() override;

    std::int32_t Number() const noexcept { return m_number; }
    const std::string& Source() const noexcept { return m_source; }
    const std::string& Description() const noexcept { return m_description; }

    // "<description> (<source>, <number>)"
    const char* what() const noexcept override;

private:
    std::int32_t m_number;
    std::string m_source;
    std::string m_description;
    std::string m_what;
};

// The run-time numbers the classes raise besides system error numbers.
inline constexpr std::int32_t ERR_INVALID_ARGUMENT = 5;  // "Invalid procedure call or argument"
inline constexpr std::int32_t ERR_TYPE_MISMATCH = 13;    // "Type mismatch"

}  // namespace tolvane
