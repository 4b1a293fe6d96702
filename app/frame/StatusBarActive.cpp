/*
 * Keeps only the pointer to the caller's pane ids, so that array must outlive the bar.
 */
#include "app/frame/StatusBarActive.h"

bool CStatusBarActive::SetIndicators(const UINT* ids, int count) {
    m_pIndicators = ids;
    m_nIndicators = count;
    return CStatusBar::SetIndicators(ids, count);
}
