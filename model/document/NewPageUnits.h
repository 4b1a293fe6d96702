#pragma once

class CPageNode;

// A page the user adds to a document takes the units, conversions and scale that the Measurement Scale and
// Units page applied to "New Pages" ("Units of Measure" settings); without them the page keeps the page
// model's own defaults. A setting that does not read as a usable number leaves that value as it was.
void ApplyNewPageUnits(CPageNode& page);
