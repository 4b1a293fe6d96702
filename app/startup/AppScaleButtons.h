/*
 * Lets the organize scales dialog work on the application's stored buttons through the store
 * interface. Nothing is cached: each count and title is asked of the application again, which must
 * outlive this object.
 */
#pragma once

// The application's scale buttons, as the organize scales dialog reorders them.

#include "app/startup/Tarnwell2App.h"
#include "pages/UtilityDialogs.h"

class CAppScaleButtons : public IScaleButtonStore {
public:
    explicit CAppScaleButtons(CTarnwell2App& app) : m_app(app) {}
    int GetScaleButtonCount() const override {
        // Without a stored count there are 0 buttons.
        return m_app.GetProfileInt("Scale Factors", "Number of Buttons", 0);
    }
    CString GetScaleButtonTitle(int index) const override {
        CString title, calculated, factor, factorUnit, equals, equalsUnit;
        m_app.ReadScaleButton(index, title, calculated, factor, factorUnit, equals, equalsUnit);
        return title;
    }
    void SwapScaleButtons(int a, int b) override { m_app.SwapScaleButtons(a, b); }

private:
    CTarnwell2App& m_app;
};
