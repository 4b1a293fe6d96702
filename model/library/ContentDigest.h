#pragma once

class CPageNode;

// Whether two pages show the same image, by their "IH" hash records or by digesting their files:
// 1 same, -1 different (or a file that cannot be opened), 0 both pages absent, -2 / -3 when the first
// / second page's file opened but could not be read to its end.
int ComparePageImages(const CPageNode* pageA, const CPageNode* pageB);
