/*
 * Declares the concrete class behind computerInfo; it adds no data members and, being final,
 * cannot be derived from.
 */
#pragma once

#include "tolvane/ComputerInfo.h"

namespace tolvane {

class ComputerInfoImpl final : public computerInfo {
public:
    std::string GetCompName() override;
    std::string GetCurUserName() override;
    std::string GetSysDir() override;
    std::string GetWinDir() override;
    std::string GetTempDir() override;
    std::string GetDefaultPrinter() override;
};

}  // namespace tolvane
