#include "os/cfg/os_cfgservices.h"

// Points the member-backed tags at the buffers that hold their values, so
// that reads see later changes of those buffers.
static void BindMemberTags(COsCfgImpl* a_p) {
    struct Binding {
        uint32_t u32Section;
        uint32_t u32Tag;
        const char* szValue;
    };
    const Binding bindings[] = {
        {OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY, a_p->m_szHomeDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_HOMENAME, a_p->m_szProgramFileName},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORY, a_p->m_szRootCommonDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, a_p->m_szSharedRootCommonDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_COMMONDIRECTORY, a_p->m_szCommonDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY, a_p->m_szDesktopDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORYSHARED, a_p->m_szSharedDesktopDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_USERDIRECTORY, a_p->m_szUserDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH, a_p->m_szRootWriteableDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHSHARED, a_p->m_szSharedRootWriteableDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, a_p->m_szLogDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORY, a_p->m_szUserRootDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_USERROOTDIRECTORYSHARED, a_p->m_szSharedUserRootDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DEVICEDIRECTORYSHARED, a_p->m_szSharedDeviceDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, a_p->m_szModelDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, a_p->m_szModelDirectoryReal},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_MULTIMEDIADIRECTORY, a_p->m_szMultimediaDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_LOCALLOWDIRECTORY, a_p->m_szLocalLowDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, a_p->m_szLibraryPath},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, a_p->m_szSystemDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY, a_p->m_szTmpDirectory},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINI, a_p->m_szConfigFilename},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINISHARED, a_p->m_szSharedConfigFilename},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_ZRNLOG, a_p->m_szLogFilename},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_SETUP001INI, a_p->m_szGuiFilename},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_RAMSCANTXT, a_p->m_szSimulatorFilename},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUG, a_p->m_szLogDebug},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGFILTER, a_p->m_szLogFilter},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_DEBUGDISPLAYLENGTH, a_p->m_szDebugDisplayLength},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_UITIMEOUT, a_p->m_szUiTimeout},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_FORCESOCKETMONITORTIMEOUT, a_p->m_szForceSocketMonitorTimeout},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_FORCEUSBMONITORTIMEOUT, a_p->m_szForceUsbMonitorTimeout},
        {OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION, a_p->m_szApplication},
    };
    for (const Binding& b : bindings) a_p->SetItem(b.u32Section, b.u32Tag, b.szValue);
    for (int i = 0; i < OS_VERSION_FIELDS; ++i)
        a_p->SetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_VERSIONMAJORNUM + static_cast<uint32_t>(i), a_p->m_version.sz[i]);
}

EOSSTS CfgSetDefaults(COsCfgImpl* a_poscfgimpl) {
    if (!a_poscfgimpl) return EOSSTS_FAILURE;
    EOSSTS status = SetDirectories(a_poscfgimpl, false);
    BindMemberTags(a_poscfgimpl);
    return status;
}
