#pragma once

#include <string>

// A period text of the note filters ("3 hours", "2weeks", "90") in minutes; 0 when it gives none, which
// the searches take as no age limit.
int ParseTimeSpanMinutes(const std::string& text);
