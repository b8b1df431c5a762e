// Our headset runtime: the session, tracking, input and compositor calls the
// headset module makes, with this program's own types.
//
//   the application (loop, renderer, shortcuts)
//     -> ovr.h / ovr.cpp        the headset session: eye targets, frames, mirror, recentring
//        keyboard.h             the virtual keyboard drawn into the eyes
//     -> hmd.h (this file)      the runtime calls (ovr_*), one set for every backend
//     -> hmd.cpp                front end: checks, session, swap-chain and mirror slots, error
//                               reports; the rest to the backend chosen by --headset
//     -> hmd_backend.h          the table of what differs, which a backend fills
//        hmd_sim.cpp            simulated headset (+ hmd_controller.cpp: a game controller as hands)
//        hmd_openxr*.cpp        an OpenXR runtime through the Khronos loader: instance and session,
//                               _frames, _input, _chains, over one state (hmd_openxr_state.h)
//        hmd_gl.h, pose_math.h  the GL copies and guards, the pose arithmetic, shared by all
#pragma once

#include <cstdint>

typedef int32_t ovrResult;
typedef int ovrBool;

// Results: 0 is success, every failure is negative.
enum : ovrResult {
    ovrSuccess = 0,
    ovrError_InvalidParameter = -1001,
    ovrError_NotInitialized = -1002,
    ovrError_InvalidSession = -1003,
    ovrError_MemoryAllocationFailure = -1004,
    ovrError_Initialize = -1005,
    ovrError_NoHmd = -1006,
    ovrError_TextureSwapChainFull = -1007,
    ovrError_TextureSwapChainInvalid = -1008,
    ovrError_Unsupported = -1009,
    ovrError_GraphicsDevice = -1010,
    ovrError_NoInput = -1011,
    ovrError_Timeout = -1012,
};

inline bool ovr_success(ovrResult result) { return result >= 0; }

struct ovrVector2i {
    int x, y;
};
struct ovrSizei {
    int w, h;
};
struct ovrRecti {
    ovrVector2i Pos;
    ovrSizei Size;
};
struct ovrVector2f {
    float x, y;
};
struct ovrVector3f {
    float x, y, z;
};
// A unit quaternion: rotation by angle a about unit axis u is (u sin a/2, cos a/2).
struct ovrQuatf {
    float x, y, z, w;
};
// Tracking space: right-handed, y up, the user facing -z, metres.
struct ovrPosef {
    ovrQuatf Orientation;
    ovrVector3f Position;
};
// Field of view as tangents of the half-angles from the eye axis.
struct ovrFovPort {
    float UpTan, DownTan, LeftTan, RightTan;
};

enum ovrEyeType { ovrEye_Left = 0, ovrEye_Right = 1, ovrEye_Count = 2 };
enum ovrHandType { ovrHand_Left = 0, ovrHand_Right = 1, ovrHand_Count = 2 };

struct ovrGraphicsLuid {
    uint8_t Reserved[8];
};

struct ovrInitParams {
    uint32_t Flags;
    uint32_t RequestedMinorVersion;
};

struct ovrHmdDesc {
    char ProductName[64];
    ovrSizei Resolution; // both eyes' panels side by side
    ovrFovPort DefaultEyeFov[ovrEye_Count];
    ovrFovPort MaxEyeFov[ovrEye_Count];
    float DisplayRefreshRate; // frames per second
};

struct ovrEyeRenderDesc {
    ovrEyeType Eye;
    ovrFovPort Fov;
    ovrVector2f PixelsPerTanAngleAtCenter;
    ovrPosef HmdToEyePose; // the eye relative to the head's centre
};

struct ovrHmdStruct;
typedef ovrHmdStruct *ovrSession;
struct ovrTextureSwapChainData;
typedef ovrTextureSwapChainData *ovrTextureSwapChain;
struct ovrMirrorTextureData;
typedef ovrMirrorTextureData *ovrMirrorTexture;

enum ovrTextureType { ovrTexture_2D = 0 };
enum ovrTextureFormat {
    OVR_FORMAT_UNKNOWN = 0,
    OVR_FORMAT_R8G8B8A8_UNORM = 1,
    OVR_FORMAT_R8G8B8A8_UNORM_SRGB = 2,
    // Depth, for the eyes' depth images (ovrLayerEyeFovDepth): a backend may give
    // another of these where the compositor takes another, and says which.
    OVR_FORMAT_D32_FLOAT = 16,
    OVR_FORMAT_D24_UNORM = 17,
    OVR_FORMAT_D24_UNORM_S8_UINT = 18,
    OVR_FORMAT_D16_UNORM = 19,
};

// Swap-chain MiscFlags.
enum ovrTextureMiscFlags : uint32_t {
    ovrTextureMisc_None = 0,
    ovrTextureMisc_QuadLayer = 0x100, // the picture of a quad layer, not an eye: never mirrored
};

struct ovrTextureSwapChainDesc {
    ovrTextureType Type;
    ovrTextureFormat Format;
    // 1, or 2 for a colour chain that holds both eyes: its images are two-layer
    // array textures (GL_TEXTURE_2D_ARRAY, or GL_TEXTURE_2D_MULTISAMPLE_ARRAY with
    // samples), the left eye's image layer 0, the right eye's layer 1. An eye layer
    // names it for both eyes; each eye shows its own layer. A backend that cannot
    // make one refuses it (ovrError_Unsupported). Never for quad layers.
    int ArraySize;
    int Width, Height;
    int MipLevels;
    int SampleCount;
    ovrBool StaticImage;
    uint32_t MiscFlags;
    uint32_t BindFlags;
};

enum ovrMirrorOptions : uint32_t {
    ovrMirrorOption_Default = 0,
    ovrMirrorOption_PostDistortion = 1,
    ovrMirrorOption_LeftEyeOnly = 2,
    ovrMirrorOption_RightEyeOnly = 4,
    ovrMirrorOption_IncludeGuardian = 8,
    ovrMirrorOption_IncludeNotifications = 16,
    ovrMirrorOption_IncludeSystemGui = 32,
};

struct ovrMirrorTextureDesc {
    ovrTextureFormat Format;
    int Width, Height;
    uint32_t MiscFlags;
    uint32_t MirrorOptions;
};

enum ovrStatusBits : uint32_t {
    ovrStatus_OrientationTracked = 1,
    ovrStatus_PositionTracked = 2,
};

struct ovrPoseStatef {
    ovrPosef ThePose;
    ovrVector3f AngularVelocity;
    ovrVector3f LinearVelocity;
    double TimeInSeconds;
};

struct ovrTrackingState {
    ovrPoseStatef HeadPose;
    uint32_t StatusFlags; // ovrStatusBits of the head
    ovrPoseStatef HandPoses[ovrHand_Count];
    uint32_t HandStatusFlags[ovrHand_Count]; // ovrStatusBits of each hand
    // Where each controller points (its aim: the pointer ray runs along -z of
    // it), where the runtime tells it apart from the grip; else the grip pose.
    ovrPoseStatef HandAimPoses[ovrHand_Count];
    uint32_t HandAimStatusFlags[ovrHand_Count];
};

enum ovrControllerType : uint32_t {
    ovrControllerType_None = 0,
    ovrControllerType_LTouch = 1,
    ovrControllerType_RTouch = 2,
    ovrControllerType_Touch = 3,
    ovrControllerType_Active = 0xffffffffu, // whichever controllers are in use
};

enum ovrButton : uint32_t {
    ovrButton_A = 1u << 0,
    ovrButton_B = 1u << 1,
    ovrButton_RThumb = 1u << 2,
    ovrButton_X = 1u << 3,
    ovrButton_Y = 1u << 4,
    ovrButton_LThumb = 1u << 5,
    ovrButton_Enter = 1u << 6, // the left controller's menu button
};

// What the runtime says of the session, as of the last frame waited for.
struct ovrSessionStatus {
    ovrBool IsVisible;      // the runtime shows our frames: draw the eyes (else skip them, the rest goes on)
    ovrBool HmdPresent;     // a headset is there (false while it is lost and waited for)
    ovrBool DisplayLost;    // the headset went away; the front end tries again until it is back
    ovrBool ShouldQuit;     // the runtime asked the program to end (its menu, its own shutdown)
    ovrBool ShouldRecenter; // the runtime recentred its space: recentre the view, then clear the flag
    ovrBool HasInputFocus;  // the controllers are ours
};

// The runtime's timing, as of the last frame waited for: the display period it
// predicted for that frame (it may change from frame to frame), and whether
// the frame came late, i.e. the runtime's predicted display time moved on by
// more than one period since the frame before, skipping displays.
struct ovrPerfStats {
    double DisplayPeriod;     // seconds between two displays, 0 before the first frame
    float DisplayRefreshRate; // frames per second: the runtime's own rate where it reports one, else 1 / period
    int64_t FrameIndex;       // frames waited for since the session began, this one included
    ovrBool FrameLate;        // this frame missed displays
    int SkippedPeriods;       // how many (0 when on time)
    int64_t LateFrameCount;   // frames late since the session began
    int64_t AppDroppedFrameCount; // displays missed since the session began
};

struct ovrInputState {
    double TimeInSeconds;
    uint32_t Buttons; // ovrButton mask
    uint32_t Touches;
    float IndexTrigger[ovrHand_Count]; // 0 ... 1, with dead zone
    float HandTrigger[ovrHand_Count];
    ovrVector2f Thumbstick[ovrHand_Count]; // -1 ... 1, with dead zone
    ovrControllerType ControllerType;
    float IndexTriggerNoDeadzone[ovrHand_Count];
    float HandTriggerNoDeadzone[ovrHand_Count];
    ovrVector2f ThumbstickNoDeadzone[ovrHand_Count];
};

enum ovrLayerType {
    ovrLayerType_Disabled = 0,
    ovrLayerType_EyeFov = 1,
    ovrLayerType_EyeFovDepth = 2,
    ovrLayerType_Quad = 3,
};
// Layer flags 0: texture origin top-left, as the eye images are rendered.
enum ovrLayerFlags : uint32_t { ovrLayerFlag_TextureOriginAtBottomLeft = 1 };

struct ovrLayerHeader {
    ovrLayerType Type;
    uint32_t Flags;
};

// One image per eye, rendered with that field of view from that pose. The
// header comes first, so a pointer to it stands for the whole layer.
struct ovrLayerEyeFov {
    ovrLayerHeader Header;
    ovrTextureSwapChain ColorTexture[ovrEye_Count];
    ovrRecti Viewport[ovrEye_Count];
    ovrFovPort Fov[ovrEye_Count];
    ovrPosef RenderPose[ovrEye_Count];
    double SensorSampleTime;
};

// The eyes with their depth, which lets the compositor move what is near
// otherwise than what is far when it corrects the picture for the head's last
// motion. Each eye's depth image is a swap chain of a depth format, of the
// colour chain's size and samples, drawn with the colour and committed with
// it; its values run from 0 at the near plane to 1 at the far plane of the
// eye's projection, whose planes lie DepthNear and DepthFar metres ahead in
// tracking space. A compositor that takes no depth (ovr_TakesDepthLayers)
// shows the colour alone.
struct ovrLayerEyeFovDepth : ovrLayerEyeFov {
    ovrTextureSwapChain DepthTexture[ovrEye_Count];
    float DepthNear, DepthFar;
};

// A flat picture the compositor places in the world itself (help pages, text
// lines): its own swap chain, sampled once by the compositor instead of being
// drawn into both eyes. The quad lies in its pose's x-y plane, centred on it,
// its front facing +z, in tracking space; QuadSize is its width and height in
// metres. Its picture is stored as OpenGL draws it, rows bottom first (the flag
// is not looked at), colours premultiplied by alpha and, like an eye image's,
// display values. Layers are composed in their order, the eyes first.
struct ovrLayerQuad {
    ovrLayerHeader Header;
    ovrTextureSwapChain ColorTexture;
    ovrRecti Viewport;
    ovrPosef QuadPoseCenter;
    ovrVector2f QuadSize;
};

struct ovrViewScaleDesc {
    ovrPosef HmdToEyePose[ovrEye_Count];
    float HmdSpaceToWorldScaleInMeters;
};

// The last failure a call returned: its result and what the backend said of
// it ("" when it said nothing).
struct ovrErrorInfo {
    ovrResult Result;
    char ErrorString[512];
};
void ovr_GetLastErrorInfo(ovrErrorInfo *info);

// Runtime and session.
ovrResult ovr_Initialize(const ovrInitParams *params = nullptr);
void ovr_Shutdown();
ovrResult ovr_Create(ovrSession *session, ovrGraphicsLuid *luid);
// Also releases the session's mirror texture and any swap chain still alive.
void ovr_Destroy(ovrSession session);
ovrHmdDesc ovr_GetHmdDesc(ovrSession session);
ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov, float pixels_per_display_pixel);
ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov);

// Swap chains and the mirror, as OpenGL textures; needs the GL context current.
ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc *desc,
                                       ovrTextureSwapChain *chain);
ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int *length);
ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int *index);
ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                          unsigned *texture);
// The current buffer becomes the one the compositor shows; the next one is current.
ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
ovrResult ovr_CreateMirrorTextureWithOptionsGL(ovrSession session, const ovrMirrorTextureDesc *desc,
                                               ovrMirrorTexture *mirror);
ovrResult ovr_GetMirrorTextureBufferGL(ovrSession session, ovrMirrorTexture mirror, unsigned *texture);
void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror);

// Tracking and input.
double ovr_GetPredictedDisplayTime(ovrSession session, int64_t frame_index);
ovrTrackingState ovr_GetTrackingState(ovrSession session, double abs_time, ovrBool latency_marker);
// Eye poses from a head pose and the eyes' offsets from it.
void ovr_CalcEyePoses2(ovrPosef head_pose, const ovrPosef hmd_to_eye_pose[ovrEye_Count],
                       ovrPosef out_eye_poses[ovrEye_Count]);
ovrResult ovr_GetInputState(ovrSession session, ovrControllerType type, ovrInputState *state);

// Frames: wait for the frame's turn, begin, and submit its layers.
ovrResult ovr_WaitToBeginFrame(ovrSession session, int64_t frame_index);
ovrResult ovr_BeginFrame(ovrSession session, int64_t frame_index);
ovrResult ovr_EndFrame(ovrSession session, int64_t frame_index, const ovrViewScaleDesc *view_scale,
                       ovrLayerHeader const *const *layers, unsigned layer_count);

// The session's state (see ovrSessionStatus); 0 or ovrError_InvalidSession.
ovrResult ovr_GetSessionStatus(ovrSession session, ovrSessionStatus *status);
// The runtime's recentring has been followed: ShouldRecenter goes false.
ovrResult ovr_ClearShouldRecenterFlag(ovrSession session);
// Where the tracking space has its origin: on the floor (heights are the
// eyes' and hands' above it, as the runtime's floor space gives them), or
// wherever the runtime put it (its local space, at about the head).
enum ovrTrackingOrigin { ovrTrackingOrigin_EyeLevel = 0, ovrTrackingOrigin_FloorLevel = 1 };
ovrTrackingOrigin ovr_GetTrackingOriginType(ovrSession session);

// Whether the compositor takes the eyes' depth (ovrLayerEyeFovDepth): 1 where it
// does, else 0 (a depth layer then shows its colour alone).
ovrBool ovr_TakesDepthLayers(ovrSession session);

// The runtime's frame timing (see ovrPerfStats).
ovrResult ovr_GetPerfStats(ovrSession session, ovrPerfStats *stats);
// The fields of view of this frame's eyes as the runtime located them with the
// head pose (ovr_GetTrackingState): they may change from frame to frame; the
// headset's defaults where the runtime gives none.
ovrResult ovr_GetEyeFov(ovrSession session, ovrFovPort fov[ovrEye_Count]);

// Haptics. Vibrates one controller (ovrControllerType_LTouch, _RTouch or _Touch
// for both) at frequency 0 ... 1 (0.5: about 160 Hz; 0 the controller's own)
// and amplitude 0 ... 1, until the next call or for 2.5 s; amplitude 0 stops.
ovrResult ovr_SetControllerVibration(ovrSession session, ovrControllerType controller_type, float frequency,
                                     float amplitude);
// A short pulse of this amplitude and length (seconds, at most 2.5) on one
// controller or both.
ovrResult ovr_SubmitControllerPulse(ovrSession session, ovrControllerType controller_type, float amplitude,
                                    double seconds);
