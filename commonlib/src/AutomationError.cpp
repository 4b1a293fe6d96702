/*
 * Builds the error's complete text once, in the constructor, so that what() can return a pointer
 * without allocating or throwing.
 */
#include "tolvane/AutomationError.h"

namespace tolvane {

AutomationError::AutomationError(std::int32_t number, std::string source, std::string description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {
    // Reads the members, since the parameters have already been moved from.
    m_what = m_description + " (" + m_source + ", " + std::to_string(m_number) + ")";
}

AutomationError::~AutomationError() = default;

const char* AutomationError::what() const noexcept {
    return m_what.c_str();
}

}  // namespace tolvane
