// The module's exported records and entry routines, the same in every gauge.
#include "frame/gauge.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The host calls these around the module's life; they do nothing.
void GAUGE_CALL ModuleInit() {}
void GAUGE_CALL ModuleDeinit() {}

}  // namespace

#if defined(__i386__)
constinit uint16_t hostControlWord = 0x037f;
#endif

extern "C" {

GAUGE_EXPORT constinit ImportEntry ImportTable[2] = {
    {kHostTableImportId, nullptr},
    {0, nullptr},
};

GAUGE_EXPORT constinit LinkageRecord Linkage = {
    .moduleId = kLinkageModuleId,
    .moduleInit = &ModuleInit,
    .moduleDeinit = &ModuleDeinit,
    .reserved = {},
    .gauges = {&gaugeHeader, nullptr},
};

}  // extern "C"

#if defined(_WIN32)
// The library's entry point itself: the Windows loader calls it, no C
// runtime start-up comes first. Whatever the reason, it does nothing and
// returns 1, so loading never fails on the module's side.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
