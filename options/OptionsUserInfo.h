#pragma once

// The "User Information" page: who the user is (name, initials, discipline) and whether new layers take the
// name or the initials as the prefix of their title.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/PropertySheet.h"

class QComboBox;

// The disciplines of the program folder's "Disciplines.txt", in key order; empty without the file.
std::vector<std::string> ReadDisciplines(const std::string& file);
// The entry the page selects for a stored code: the first that begins with it, without regard to case.
int FindDiscipline(const std::vector<std::string>& entries, const std::string& code);

class COptionsUserInfo : public CPropertyPage {
public:
    enum { IDD = 911, kUserName = 1267, kInitials = 1511, kDiscipline = 1467 };
    static constexpr int kPrefix[3] = {1695, 1696, 1697};

    struct Services {
        // Name, initials and discipline code, the empty name and initials filled from the login.
        std::function<void(CString& name, CString& initials, CString& discipline)> userInfo;
        std::function<CString(const CString& discipline)> disciplineCode;
        std::string disciplinesFile;
    };
    explicit COptionsUserInfo(Services services);

    bool OnApply() override;
    void OnOK() override { OnApply(); }

protected:
    bool OnInitDialog() override;

private:
    Services m_services;
    QComboBox* m_pDiscipline = nullptr;
    bool m_bReady = false;
};
