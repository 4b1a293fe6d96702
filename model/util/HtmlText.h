#pragma once

#include <string>

// Text placed into an HTML report, escaped so that no character of it can open markup or end an attribute.
std::string HtmlEscape(const std::string& text);
