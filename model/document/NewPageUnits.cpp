/*
 * Carries the stored unit settings over to a page, one setter per setting. Names are taken when
 * they are not empty, numbers when PositiveNumber accepts them, so a missing or unreadable setting
 * leaves that value of the page alone.
 */
#include "model/document/NewPageUnits.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "model/library/PageNode.h"
#include "platform/base/Profile.h"

namespace {

constexpr const char* kSection = "Units of Measure";

// A number written in the C locale, whatever the user's; false for anything else or a value that is not
// finite and above 0.
bool PositiveNumber(const char* key, double& value) {
    const std::string text = GetProfileString(kSection, key, "").str();
    if (text.empty()) return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The whole text has to be used up: "2.5" and "2.5 " pass, while "2.5 m" and "2,5" fail
    // because something is left after the number.
    if (in.fail() || !(in >> std::ws).eof() || !std::isfinite(v) || v <= 0) return false;
    value = v;
    return true;
}

}  // namespace

void ApplyNewPageUnits(CPageNode& page) {
    const struct {
        const char* key;
        void (CPageNode::*set)(const std::string&);
    } names[] = {{"Primary Linear", &CPageNode::SetLinearUnitName},
                 {"Primary Area", &CPageNode::SetAreaUnitName},
                 {"Secondary Linear", &CPageNode::SetSecondaryLinearUnitName},
                 {"Secondary Area", &CPageNode::SetSecondaryAreaUnitName}};
    for (const auto& n : names) {
        const std::string name = GetProfileString(kSection, n.key, "").str();
        if (!name.empty()) (page.*n.set)(name);
    }
    double v = 0;
    if (PositiveNumber("Primary Conversion", v)) page.SetPrimaryConversion(v);
    if (PositiveNumber("Secondary Conversion", v)) page.SetSecondaryConversion(v);
    if (PositiveNumber("Primary to Secondary Conversion", v)) page.SetPrimarySecondaryConversion(v);
    if (PositiveNumber("Page Scale", v)) page.SetScale(v);
    // The default -1 marks a missing setting and leaves the flag alone; a stored 0 clears it and a
    // value above 0 sets it.
    const int secondary = GetProfileInt(kSection, "Display Secondary", -1);
    if (secondary >= 0) page.SetDsFlag(secondary != 0);
}
