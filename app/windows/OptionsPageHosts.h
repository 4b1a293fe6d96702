#pragma once

// The live side of the options pages: what their Apply pushes into the current view, its document, the main
// frame and the application.

#include <memory>

#include "options/OptionsHosts.h"

struct COptionsContext;

std::unique_ptr<IGeneralOptionsHost> MakeGeneralOptionsHost(const COptionsContext& context);
std::unique_ptr<IScreenOptionsHost> MakeScreenOptionsHost(const COptionsContext& context);
std::unique_ptr<IMarkUpOptionsHost> MakeMarkUpOptionsHost(const COptionsContext& context);
std::unique_ptr<IHotspotOptionsHost> MakeHotspotOptionsHost(const COptionsContext& context);
std::unique_ptr<IInfoOptionsHost> MakeInfoOptionsHost(const COptionsContext& context);
std::unique_ptr<IImageOptionsHost> MakeImageOptionsHost(const COptionsContext& context);
std::unique_ptr<ITakeOffOptionsHost> MakeTakeOffOptionsHost(const COptionsContext& context);

class COptionsUserInfo;
std::unique_ptr<COptionsUserInfo> MakeUserInfoPage();
