#pragma once

#include <vector>

#include "platform/ui/ControlBar.h"

// The main frame's status bar; it remembers the pane ids it was given.
class CStatusBarActive : public CStatusBar {
public:
    static constexpr const char* kProgId = "Tarnwell2.StatusBarActive";
    static constexpr const char* kClassId = "{7EF87AA1-7A33-11D2-B19E-00C0DF203B0F}";

    bool SetIndicators(const UINT* ids, int count) override;
    const UINT* GetIndicatorArray() const { return m_pIndicators; }
    int GetIndicatorCount() const { return m_nIndicators; }

private:
    const UINT* m_pIndicators = nullptr;
    int m_nIndicators = 0;
};
