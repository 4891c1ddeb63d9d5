#include "foundation/registry/key_table.h"

namespace qvl::cal {
namespace {

constexpr bool kExtra = true;

// clang-format off
constexpr KnownKey kDirectXKeys[] = {
    u"UnderlayFormatSupported", u"LiveUnderlayFormatSupported", u"UseQrv0ImagingService",
    u"UseQrv0MedicalService", u"UseQrv0ZerithHDService", u"AllocVideoSurfaceMappable",
    u"UseLiveUndOnNoneQuorvelVga", u"MaxSurfaceSizeX", u"MaxSurfaceSizeY", u"D3D9MaxTextureSizeX",
    u"D3D9MaxTextureSizeY", u"D3D10MaxTextureSizeX", u"D3D10MaxTextureSizeY", u"D3D11MaxTextureSizeX",
    u"D3D11MaxTextureSizeY", u"Qrv0Service", u"KeepPollingOnModeChanged", u"KeyingColorMatch",
    u"AllowDravexUndLargerThanResolution", u"DXVersionSupportedByAllAdapters",
    u"UseDirect3D9ExWhenAvailable"};

constexpr KnownKey kDebugKeys[] = {
    u"Debug", u"DebugThread", u"DebugCounter", u"DebugTypeWindow", u"DebugTypeIRQ", u"DebugTypeMutex",
    u"DebugTypePseudo", u"DebugTypeOldBrevan", u"DebugTypeWindowed", u"DebugTypeTarvix", u"DebugTypeWinRange",
    u"DebugTypePseudoThread", u"DebugTypeGrab", u"DebugTypeBench", u"DebugTypeCustom", u"DebugUseFile",
    {u"TracersType", kExtra}, {u"TraceModules", kExtra}, {u"TraceHiddenModules", kExtra},
    {u"TraceCategories_1", kExtra}, {u"TraceCategories_2", kExtra}, {u"TraceCategories_3", kExtra},
    {u"TraceCategories_4", kExtra}, {u"TraceCategories_5", kExtra}, {u"TraceCategories_6", kExtra},
    {u"TraceCategories_7", kExtra}, {u"TraceCategories_8", kExtra}, {u"TraceCategories_9", kExtra},
    {u"TraceCategories_10", kExtra}, {u"TraceCategories_11", kExtra}, {u"TraceCategories_12", kExtra},
    {u"TraceCategories_13", kExtra}, {u"TraceCategories_14", kExtra}, {u"TraceCategories_15", kExtra},
    u"FlushInFileAtEachTrace", u"TraceMaxFileSize", u"TraceHidden", u"DebugWinMessageTraceLevel",
    u"DumpIdTableAtAppFree", u"IncludeInternalObjects", u"InitializeMemory", u"DebugInternalError",
    u"OpenMsgDrvLog", u"DisablePauseTraces", u"OverwriteDebugTraceFile", u"UseInterSystemArchitecture",
    u"ForceNbCoreThreadsForMP", u"ShowErrorCode", u"StopOnErrCode", u"StopOnSub1ErrCode",
    u"StopOnSub2ErrCode", u"StopOnSub3ErrCode", u"DumpErrorCallStack", u"TracePrintMaxArrayItems", u"FirstId",
    u"ShowRegControlAssert", u"AssertIfDataIsTruncated"};

constexpr KnownKey kGeneralKeys[] = {
    u"AcceleratedCalls", u"InitKeysAlwaysEnabled", u"GPUProcessing", u"BufTransferWithQvl",
    u"BufTransferWithQrv0", u"BufTransferWithDirectX", u"BufTransferWithDib", u"BufTransferWithCompensation",
    u"RecycleQVLIDs", u"CopyWithBufTransfer", u"CopyByDriver", u"TestReadFromVideoToOnBoard",
    u"TestWriteFromOnBoardToVideo", u"TestReadFromHostToVideo", u"TestWriteFromVideoToHost",
    u"IgnoreMustSpecifiedFormat", u"UseMMX", u"UseSSE", u"UseSSE2", u"UseSSE3", u"UseSSE4", u"UseAVX",
    u"UseAVX2", u"CheckInternalHighLevelObjects", u"ReadWriteVideoCapsDefaultValue", u"UseInteractiveDialogs",
    u"PPCSupportsDisplay", u"FullErrorReporting", u"ForceHighBitClusterNode", u"DxVersion",
    u"SafeFloatingPointControl", u"UseDirectXHostAddress", u"RelativeAngleAlwaysCCWInImage",
    u"MeasScoreBackwardCompatibilityDeprecationReport", u"ModUseDeprecatedSolveAmbiguitiesFunction",
    u"ShowOldPrintMessageTitle", u"ModUseDeprecatedStatFp", u"RemoteFilesTransferTimeout",
    u"RemoteFilesTransferVerbose", u"DisableDrawMissingGlyph", u"DoCheckFontMatch", u"ScanAllFonts",
    u"QVLIDTableSize", u"AsciiGraTextUsingISOLatin1", u"FixNPMErrorsWhenFounds", u"StopOnMismatch",
    u"EnableGlobalSequenceLock", u"SeparateKernelIfPossible", u"OpcodeVerificationInAVX2AnalyzeKernel",
    u"AVX2ConvolveU8ByS8InS16IsAvailable", u"AVX2ConvolveS8ByU8InS16IsAvailable",
    u"AVX2ConvolveS16ByS16InS16IsAvailable", u"AVX2ConvolveU16ByU16InU16IsAvailable",
    u"AVX2ConvolveS16ByS16InS32IsAvailable", u"AVX2ConvolveU16ByU16InU32IsAvailable",
    u"AVX2ConvolveU16ByS16InS32IsAvailable", u"AVX2ConvolveS32ByS32InS32IsAvailable",
    u"AVX2ConvolveF32ByF32InF32IsAvailable", u"AVX2ConvolveF64ByF64InF64IsAvailable",
    u"AVX2ConvolveF64ByF64InF64UseLineBuffer", u"AVX2Predefined3x3IsAvailable", u"NonPagedMemoryFrontier",
    u"RunningOnVirtualBox", u"RunningOnVMWare", u"LegacyCompensation", u"DefaultClusterNode",
    u"LibTiffEnabled", u"UseLibTiffRGBA", u"PNGStripAlphaChannel", u"PNGAllow_2_4_Depth",
    u"PNGAllowBackgound", u"PNGDefaultBackground", u"SupportsFlipBuffers", u"UseLegacyRawFormat",
    u"EnableJPEGFileOnlySupport", u"SkipExtraCheck", u"FileBasedGrab", u"InitialSleepTime",
    u"ShowExIndustries", u"XmlValidationType", u"ExLauncherQuietMode", u"ShowExInstalledBoardsOnly"};

constexpr KnownKey kDisplayKeys[] = {
    u"ShowDisplayModuleOnError", u"DefaultStateMachineType", u"NoDib", u"NoQrv0", u"ForceAsynchQrv0Transfer",
    u"UseTryCatchExceptions", u"UseKeyboardOnUserWindow", u"UseDrawDib", u"UseSurfaceLutInNoTearing",
    u"Default8Bits3BandsDispBufferFormat", u"UseHostOverlay", u"UseUserBufferForUnderlay",
    u"UseUserBufferForDDrawUnderlay", u"SafeModeEnabled", u"UseCreateOverUserBuffer", u"UseFlickerFreeBuffer",
    u"UseConvertToColorDIB", u"UseSoftwareComposition", u"UseHostEntryBuffer", u"UseUnderlay",
    u"UseUnderlayWithNearestNeighbor", u"UseDDrawUnderlaySurface", u"DDraw7UseVideoMemoryBuffer",
    u"D3D9UseVideoMemoryBuffer", u"D3D10UseVideoMemoryBuffer", u"D3D11UseVideoMemoryBuffer",
    u"D3D10GPUSupport", u"D3D11GPUSupport", u"UseVideoMemoryBuffer", u"ForceHostSchemeForHostUB",
    u"ForceHostSchemeForHostUBOnZerithHD", u"UseDoubleBufferingScheme", u"UseUnderlayInDualHead",
    u"UseDDrawUnderlayInDualHead", u"SelectUserBufferDirectlyOnDisplay", u"UseMegaBuffer",
    u"UseDisplaySizeBuffer", u"FindXgtBoard", u"KeepPollingOnPrimaryFailed", u"InitQuintorXGBoard",
    u"UseGigaColorScheme", u"MegaBufferLowLimit", u"MegaBufferLowLimitX", u"SurviveDXObjectAllocFailure",
    u"UsePrimarySurface", u"FindPciVideoDevice", u"ReadVideoDeviceFromRegistry", u"DisableDeviceCheck",
    u"DisableDeviceLost", u"DisableConfigChange", u"DisableCooperativeLevel", u"DeviceLostThreadPriority",
    u"DeviceLostThreadSleepTime", u"CheckDeviceLostThreadPriority", u"CheckDeviceLostThreadSleepTime",
    u"DescriptorLock", u"DisplayUsage", u"HookOnDeviceLosing", u"ConfigChangeThreadPriority",
    u"OverlayLutIn8BitWithUnd", u"DisableDirectxObjectMask", u"ClearAllAllocatedBuffer",
    u"AllowNoTearingIfCantGrabInVideo", u"AllocInternalBuffersOnDefaultHost", u"UseYCbCrHD", u"UseYCbCrSD",
    u"FreeLibraryOnAppFree", {u"TransparentColor", kExtra}, u"KeyingMode", u"ViewMode", u"ViewModeBitShift",
    u"WindowRange", u"DHTransferSynchFlag", u"PreferColorDisplayResolution", u"GDIOverlay",
    u"UseLiveUnderlay", u"UseLiveDDrawUnderlay", u"DefaultDisplayFormat", u"LockUnlockUnliveDDrawUnderlay",
    u"DefaultMegaDisplaySizeX", u"DefaultMegaDisplaySizeY", u"UpdateOnOverlayModified", u"Update",
    u"OverlayShow", u"Overlay", u"UpdateThreadPriority", u"ForceDisplayResolution", u"UpdateRateDivider",
    u"UpdateRate", u"CheckDatabaseCRC", u"StopUpdate", u"SmoothTransition", u"RecycleOldData",
    u"D3D9PrioritizeHostTransfer", u"D3D10PrioritizeHostTransfer", u"D3D11PrioritizeHostTransfer",
    u"UpdateTransferAsynchronous", u"UseFillDisplayMode", u"UseNearestNeighborInterpolationMode",
    u"UseFastInterpolationMode", u"DebugBackColor", u"AllowMultipleDispSelectWindows",
    u"InitialWindowPositionX", u"InitialWindowPositionY", u"ShowDisplayWindow", u"WindowRespondToKeyboard",
    u"WindowRespondToMouse", u"UseMouseForPan", u"UseMouseForZoom", u"HandleSetCursorOnUserWindow",
    u"UseUnifiedZoom", u"PreciseZoomIncrement", u"ZoomIncrementValue", u"ExclusiveRestrictCursor",
    u"UseOldQVLWindowBehavior", u"UseBoundingRectForPanLimits", u"UseBoundingRectAsBufferRect",
    u"UseWindowZoom", u"UseWindowScrollBars", u"UseWindowTitleBar", u"UseWindowMenuBar", u"UseMaximizedMode",
    u"CenterImageOnMaximized", u"DefaultImplementation", u"MinimumZoomFactor", u"MaximumZoomFactor",
    u"SurfaceLutFlag", u"PropagateMinMaxForHostUserBufferRes", u"InitialWindowSizeX", u"InitialWindowSizeY",
    u"AdjustWindowSizeToPixel", u"DefaultVga", u"UpdateOnErasebkgndMessage",
    u"InvalidateRegionAfterUserRepaint", u"HandleMessages", u"UseRegistryForPCIAccess",
    u"DisableXgtDeviceDetection", u"ResetCrtcsAfterDeviceDetection", u"HookCounterLimit",
    u"UpdateTransferMethod", u"DDrawAccelerationLevel", u"D3D9AccelerationLevel", u"D3D10AccelerationLevel",
    u"D3D11AccelerationLevel", u"LinuxVideoAccelerationLevel", u"SkipUpdateOnErrorPendingForUserTraceLevel",
    u"UseAsynchronousUpdates", u"UpdateOnBothMessages", u"UpdateOnBothMessagesDuringPaint",
    u"DosBoxMustBeOnTopOnInit", u"QvlWindowSizeLimitedToBufferSize", u"FillColor", u"ROISupport",
    u"ContextualMenuEnabled", u"ContextualMenuInternal", u"TaskbarButton", u"TaskbarButtonOnFullScreen",
    u"ExtendedWindowStyle", u"BDTransferTypeExtraParam", u"BDTransferInterpolationMode", u"D3DNoTearing",
    u"D3DNoTearingAdvanced", u"NoTearing", u"NoTearingMode", u"NoTearingSkipMode", u"DDrawUnderlaySkipMode",
    u"CenterDisplay", u"DebugColor", u"VideoDeviceLost", u"ROIMustBeResetOnDefine", u"AuxComplexBufferDepth",
    u"ShowSchemeOnTitleBar", u"FastSelect", u"AutoIncrementWindowPosition", u"WindowAnnotations",
    u"RemoveFlickerOnWinDesktopGadget", u"InitAuxiliaryDisplay", u"DisplaySizedBufferIncrement",
    u"UseGDIToApplyLut", u"PropagateCalibrationToOverlay", u"PEncWaitField", u"PEncWaitLowLimit",
    u"PEncWaitHighLimit", u"DDrawSurfaceAddressMayChange", u"CanAllocNonPagedInVideoMemory",
    u"AddDXAttribToHostMemoryBuffer", u"UseGPUSystem", u"UseGPUBufTransfer", u"UseGPUBufClearBGR32",
    u"UseGPUBufCopyBGR32ToBGR32", u"UseGPUComposition", u"UseGPUBufTransferBitShift", u"UseGPUMono8Format",
    u"UseGPUMono16Format", u"UseGPUD3D9NoTearing", u"D3D10UseGPUSystem", u"D3D10UseGPUBufCopyBGR32ToBGR32",
    u"D3D10UseGPUBufTransferBitShift", u"D3D10UseGPUMono8Format", u"D3D10UseGPUMono16Format",
    u"D3D11UseGPUSystem", u"D3D11UseGPUBufCopyBGR32ToBGR32", u"D3D11UseGPUBufTransferBitShift",
    u"D3D11UseGPUMono8Format", u"D3D11UseGPUMono16Format", u"ClearDescriptorOnResetCRTC",
    u"UseSizeXForDescriptorPitch", u"UseCascadeForMoving", u"EnableOverlayVideoSchemesIn16bits",
    u"ZerithHDUseRealDXFormatWithoutGPU", u"AllowDisplayLutNotOnDisplaySystem",
    u"AllowGraMessageWithNoUpdate", u"WaitForDeviceToBeRestore", u"SetGPUAccessOnlyForGPUBuffer",
    u"CheckCooperativeLevelTimeout", u"CheckCooperativeLevelInterval", u"WriteCombining",
    u"QuorvelWriteCombining", u"SkipErasebkgndOnSetScheme", u"FastUnderlaySwitch", u"NonQuorvelUseMono8Vid",
    u"NonQuorvelUseUnderlay", u"EnableExclusiveMode", u"UseExclusiveOnLastMonitor", u"RemoveTaskBar",
    u"RestoreTaskBar", u"ForcePanToCenter", u"DesktopEnabledOnDevice0", u"DesktopEnabledOnDevice1",
    u"DesktopEnabledOnDevice2", u"DesktopEnabledOnDevice3", u"DesktopEnabledOnDevice4",
    u"DesktopEnabledOnDevice5", u"DesktopEnabledOnDevice6", u"DesktopEnabledOnDevice7",
    u"DesktopEnabledOnDevice8", u"DesktopEnabledOnDevice9", u"UseExclusiveAsAuxiliary",
    u"DoControlDisplaceWindows", u"AllowDravexAuxiliaryWithoutDx7", u"DX7Support", u"ShowUpdateRate",
    u"ShowZoomFactor", u"ShowDisplayCounter", u"UseMPForTransfers", u"UseDXFullScreenForNoTearingExclusive",
    u"UseDXFullScreenForExclusiveDisplay", u"ZerithHDUseDXFullScreenForExclusiveDisplay",
    u"MultiMonitorsDibStretchPatch", u"QVLConfigNoTearingKey", u"UseDDrawUnderlay", u"EmulateKelvra",
    u"EmulateBrevan2MC", u"WinCEInteractiveDesktop"};

constexpr KnownKey kGpuKeys[] = {
    u"Processing", u"FpuPreserve", u"VertexProcessing", u"ForceGDIPresent", u"D3DDeviceType",
    u"ShaderCompilationErrors", u"ForceCompileProblematicShaders", u"UseDispControlLockUnlock",
    u"D3D9PresentDoNotWait", u"EnableGPUOnlyDevice"};

constexpr KnownKey kTransferKeys[] = {
    u"DibFromDC", u"DibFromPtr", u"DirectX", u"DDraw7", u"D3D9", u"D3D10", u"D3D11", u"QVL", u"QRV0",
    u"Linux", u"LinuxDGA"};

constexpr KnownKey kIeee1394Keys[] = {
    u"SlowCamPresent", u"WriteParametersInBlock", u"AccessDelay", u"ReadBackEnable", u"ReadBackDelay",
    u"ClientBusResetThrPrio", u"CameraDetectBusResetThrPrio", u"CounterBusResetThrPrio",
    u"ClientHooksThrPrio", u"PseudoContGrabThrPrio", u"MasterThrPrio", u"SlaveThrPrio", u"DoBaseRegisterDump",
    u"BehavesLikeNewSony", u"SkipCameraReset", u"ReadWriteOutput", u"UseLinearLinkListBuffer",
    u"DirectlyAttachUserBuffer", u"BigEndian16bitGrab", u"Camera1394bMode", u"OpenMsgDrvLog",
    u"ResetCameraAfterDisablingTrigger", u"UpdateCameraListOnBusReset"};

constexpr KnownKey kGrabCKeys[] = {
    u"GrabContinuousError", u"ErrorColor", u"SkipLoadingQvlgrabc", u"ForwardGrabCallIfLoadFailed",
    u"DrawPatternInPseudoGrabBuffer", u"EnhanceGrabBufferToQRV0"};

constexpr KnownKey kLinuxKeys[] = {
    u"NoQvlXvAdaptor", u"NoQvlXorgExtension", u"NoXVideo", u"NoXSHM", u"UseXRender",
    u"UseXVideoOverlayAdaptor", u"UseXVideoBlitterAdaptor", u"UseXVideoTextureAdaptor", u"UseXVideoHQAdaptor",
    u"X11DisplayNumber", u"X11ScreenNumber", u"AllowXVideoInXinerama", u"DebugCURL",
    u"XorgAccelerationStatus", u"XorgExtentionInstaller", u"UseXvMono8", u"ForceUseXvOverlayFormat",
    u"UseTerminalForSudoCommand", u"AllowMouseRestrictionWithQvlExtension", u"UseDefaultMouseRestriction",
    u"EnableSharedPixmap", u"ShowOnlySupportedModes", u"DoNotPaintWithXUserDisplay", u"EnableThreadPriority",
    u"TimeCriticalThreadPriorityIncrement"};

constexpr KnownKey kInteractiveUtilityKeys[] = {
    u"ColorAnalysisShowCIELABMatcher"};

constexpr KnownKey kDistributedQvlKeys[] = {
    u"IOCompletionThreadPoolCount", u"IOCompletionOverlappedAllocStep", u"HookThreadCount",
    u"HookThreadAllocStep", u"TemporaryFileCreationRetryCount", u"UnknownSizeOutParameterBlockSize",
    u"ServiceStatusReportInterval", u"ServiceMaxWaitForStatusReport", u"MaxSlaveEndWaitTime",
    u"WatchdogKickInterval", u"WatchdogResetCheck", u"WatchdogAllowedMissedKickCount", u"OpenPipeTimeout",
    u"SlaveListeningPortFirst", u"SlaveListeningPortLast", u"ServerListeningPort", u"ServerPassKey",
    u"DisableMono8DisplayOptimization", u"LoadSlaveInMaster", u"HookThreadMaxAvailableCount",
    u"HookThreadMaxTotalCount", u"ForceAsynchronousModeOnDisplay", u"ConnectionWatchdogDelay",
    u"ForceCompressionTypeOnDisplay", u"HookThreadAvailabilityTimeout", u"ConnectionTestInterval",
    u"SuspendConnectionTimeout", u"DefaultConnectionPort", u"MasterListeningPortFirst",
    u"MasterListeningPortLast", u"FirewallConfigured", u"FirewallConfiguredWithPorts", u"StopWaitTimeout",
    u"LimitSocketInitializationType", u"CleanupTimeout", u"UseAsynchronousTransferIfSupported",
    u"MaxSuccessiveSpawnedServerFail", u"DefaultDisplayMode", u"ForcedAddressLookupUse",
    u"IPMaximumPacketSize", u"IPRetryCount", u"IPRetryInterval", u"PCIeMaximumPacketSize",
    u"SHMMaximumPacketSize", u"ForceAsymmetricConnectionConfiguration", u"TCPReceiveBufferSize",
    u"TCPSendBufferSize", u"DQVLProtocol", u"SupportDQVLC", u"TCPReuseAddress", u"TCPConnectTimeout",
    u"PCIeConnectTimeout", u"SHMConnectTimeout", u"IncompatibleClientServerMask", u"AttachDebuggerPopup",
    u"MonitoringServerDefaultPort", u"MaxNodeNumber"};

constexpr KnownKey kMultiProcessingKeys[] = {
    u"SetNbCores", u"ForceMPDisabled", u"TrivialInitialization", u"UseMP", u"UseMPInternalForced",
    u"MaxNbCoresPerThread", u"MaxNbCoresPerThreadCopy", u"ForceOneCorePerThread", u"EnableActiveUserThread",
    u"SpinLoopCount", u"ProcessingPriority", u"CoreSharing", u"ThresholdsControlValue",
    u"BufferSizeRestriction", u"CoreParkingControl", u"CoreThrottlingControl", u"DisablePowerProfile"};

constexpr KnownKey kDriverKeys[] = {
    u"DumpDriverLogsOnError", u"GigEVisionPacketSize", u"GigEVisionSocketBufferSize",
    u"GigEVisionHeartBeatTimeout", u"GigEVisionMultiPackets", u"GigEVisionIgnoreDebugger",
    u"RegisterPowerRequest", u"CheckDriverAndDLLVersion", u"EnableFirmwareUpdateProgressGraphic",
    u"EnableFirmwareUpdateProgressText"};

constexpr KnownKey kQrvSightMonitorKeys[] = {
    u"ServiceMaxWaitForStatusReport", u"ServiceStatusReportInterval", u"CleanupTimeout",
    u"WatchdogResetCheck", u"WatchdogAllowedMissedKickCount", u"AttachDebuggerPopup"};

constexpr KnownKey kAutoUpdateKeys[] = {
    u"AutoUpdateResume", u"AutoUpdateDebug", u"AutoUpdateDownloadTimeout", u"AutoUpdateFullLog",
    u"AutoUpdateFtpResponseTimeout", u"AutoUpdateReportIniError", u"UseAutoUpdateWebTest",
    u"AutoUpdateCheckTimeOut", u"AutoUpdateBootWait", u"AutoUpdateTimeOut", u"UseAutoUpdateIniTest",
    u"VerifyPartFile"};

constexpr KnownKey kQvlConfigKeys[] = {
    u"DQVLMonitoringSupport", u"QVLConfigVerbose", u"QvlConfigAdvanced", u"QvlConfigInternal",
    u"NonPagedMemoryThreshold", u"DQVLServerShowConsole", u"DQVLServerClusterType",
    u"QrvDmaMemoryCheckerWaitTime", u"ProcessWaitTime", u"FixNPMErrorsWhenFounds", u"InternalMode",
    u"ShowPelvarTemperature", u"ShowPelvarCXPTemperature", u"ShowPelvarProTemperature",
    u"ShowPelvarCLHSTemperature", u"ShowPelvareVCLTemperature", u"PelvarTemperatureInterval",
    u"PelvarCXPTemperatureInterval", u"PelvarCLHSTemperatureInterval", u"PelvarProTemperatureInterval",
    u"PelvareVCLTemperatureInterval", u"RememberQvlConfigDisposition", u"ForceUseOfCmdLine",
    u"EnableQvlConfigMinSize", u"UseOldCmdLine", u"LogCmdLine", u"ShowBufferDefault", u"HideKWTBSettings"};

constexpr KnownKey kQvlDigKeys[] = {
    u"MaxNbFrameBuffers", u"DecompressAtLoad", u"WindowsTimePeriod"};

constexpr KnownKey kDirectShowKeys[] = {
    u"DisableQVLError"};

constexpr KnownKey kQvlWebKeys[] = {
    u"WebSocketServerDefaultPort", u"EnableLog", u"LogLevel", u"MaxClients", u"MaxPendingRequests",
    u"MaxFramesPerSecond", u"MaxWaitCount"};
// clang-format on

}  // namespace

constexpr std::array<KnownSection, kKnownSectionCount> kKeyTable = {{
    {u"DirectX", kDirectXKeys},
    {u"Debug", kDebugKeys},
    {u"General", kGeneralKeys},
    {u"Display", kDisplayKeys},
    {u"GPU", kGpuKeys},
    {u"TransferHostHost", kTransferKeys},
    {u"TransferHostVideo", kTransferKeys},
    {u"TransferVideoHost", kTransferKeys},
    {u"TransferVideoVideo", kTransferKeys},
    {u"1394", kIeee1394Keys},
    {u"TransferRemoteHostRemoteHost", std::span(kTransferKeys).first(std::size(kTransferKeys) - 1)},
    {u"GrabC", kGrabCKeys},
    {u"Linux", kLinuxKeys},
    {u"InteractiveUtility", kInteractiveUtilityKeys},
    {u"DistributedQVL", kDistributedQvlKeys},
    {u"MP", kMultiProcessingKeys},
    {u"Omnivane", {}},
    {u"Driver", kDriverKeys},
    {u"QrvSightMonitor", kQrvSightMonitorKeys},
    {u"AutoUpdate", kAutoUpdateKeys},
    {u"QVLConfig", kQvlConfigKeys},
    {u"QVLDig", kQvlDigKeys},
    {u"Reserved", {}},
    {u"DirectShow", kDirectShowKeys},
    {u"QVLWeb", kQvlWebKeys},
}};

}  // namespace qvl::cal
