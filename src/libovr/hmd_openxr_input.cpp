// The OpenXR backend's hand controllers: the program's actions, where each
// interaction profile has them, and the controller state read from them.
#include "hmd_openxr_state.h"

#include <cstdio>
#include <initializer_list>

namespace {

// Room for one profile's suggestions. The longest lists now are Touch and its look-alikes: 13 rows
// plus 6 for the poses and vibration make 19, so 40 leaves space. profile_bindings drops what goes
// beyond it without a message.
enum { MAX_BINDINGS = 40 };

// One row ties an action to one input path on one profile. An action may have several rows in a
// profile, as the trigger has one for each hand, and one input may feed two actions: on the Vive
// wand the right squeeze click is both XR_ACT_B and XR_ACT_SQUEEZE.
struct suggested_binding {
    const char *profile;
    xr_action_id action;
    const char *path;
};

// The interaction profiles we suggest bindings for; those of an extension only
// when the runtime listed it and we enabled it (suggest_all).
const char *const touch = "/interaction_profiles/oculus/touch_controller";
// These constants serve as keys as well as paths: profile_bindings compares the pointers, not the
// text. Tables and callers must therefore use the constants themselves; an equal string held
// elsewhere would match no row.
const char *const index_profile = "/interaction_profiles/valve/index_controller";
const char *const vive = "/interaction_profiles/htc/vive_controller";
const char *const simple = "/interaction_profiles/khr/simple_controller";
const char *const mixed_reality = "/interaction_profiles/microsoft/motion_controller";
const char *const hp = "/interaction_profiles/hp/mixed_reality_controller";
const char *const cosmos = "/interaction_profiles/htc/vive_cosmos_controller";
const char *const focus3 = "/interaction_profiles/htc/vive_focus3_controller";
const char *const pico4 = "/interaction_profiles/bytedance/pico4_controller";
const char *const touch_pro = "/interaction_profiles/facebook/touch_controller_pro";
const char *const touch_plus = "/interaction_profiles/meta/touch_controller_plus";

// clang-format off
const suggested_binding bindings[] = {
    {touch, XR_ACT_A, "/user/hand/right/input/a/click"},
    {touch, XR_ACT_B, "/user/hand/right/input/b/click"},
    {touch, XR_ACT_X, "/user/hand/left/input/x/click"},
    {touch, XR_ACT_Y, "/user/hand/left/input/y/click"},
    {touch, XR_ACT_MENU, "/user/hand/left/input/menu/click"},
    {touch, XR_ACT_TRIGGER, "/user/hand/left/input/trigger/value"},
    {touch, XR_ACT_TRIGGER, "/user/hand/right/input/trigger/value"},
    {touch, XR_ACT_SQUEEZE, "/user/hand/left/input/squeeze/value"},
    {touch, XR_ACT_SQUEEZE, "/user/hand/right/input/squeeze/value"},
    {touch, XR_ACT_STICK, "/user/hand/left/input/thumbstick"},
    {touch, XR_ACT_STICK, "/user/hand/right/input/thumbstick"},
    {touch, XR_ACT_STICK_CLICK, "/user/hand/left/input/thumbstick/click"},
    {touch, XR_ACT_STICK_CLICK, "/user/hand/right/input/thumbstick/click"},

    {index_profile, XR_ACT_A, "/user/hand/right/input/a/click"},
    {index_profile, XR_ACT_B, "/user/hand/right/input/b/click"},
    {index_profile, XR_ACT_X, "/user/hand/left/input/a/click"},
    {index_profile, XR_ACT_Y, "/user/hand/left/input/b/click"},
    {index_profile, XR_ACT_TRIGGER, "/user/hand/left/input/trigger/value"},
    {index_profile, XR_ACT_TRIGGER, "/user/hand/right/input/trigger/value"},
    {index_profile, XR_ACT_SQUEEZE, "/user/hand/left/input/squeeze/value"},
    {index_profile, XR_ACT_SQUEEZE, "/user/hand/right/input/squeeze/value"},
    {index_profile, XR_ACT_STICK, "/user/hand/left/input/thumbstick"},
    {index_profile, XR_ACT_STICK, "/user/hand/right/input/thumbstick"},
    {index_profile, XR_ACT_STICK_CLICK, "/user/hand/left/input/thumbstick/click"},
    {index_profile, XR_ACT_STICK_CLICK, "/user/hand/right/input/thumbstick/click"},

    {vive, XR_ACT_MENU, "/user/hand/left/input/menu/click"},
    {vive, XR_ACT_A, "/user/hand/right/input/menu/click"},
    {vive, XR_ACT_B, "/user/hand/right/input/squeeze/click"},
    {vive, XR_ACT_Y, "/user/hand/left/input/squeeze/click"},
    {vive, XR_ACT_TRIGGER, "/user/hand/left/input/trigger/value"},
    {vive, XR_ACT_TRIGGER, "/user/hand/right/input/trigger/value"},
    {vive, XR_ACT_SQUEEZE, "/user/hand/left/input/squeeze/click"},
    {vive, XR_ACT_SQUEEZE, "/user/hand/right/input/squeeze/click"},
    {vive, XR_ACT_STICK, "/user/hand/left/input/trackpad"},
    {vive, XR_ACT_STICK, "/user/hand/right/input/trackpad"},
    {vive, XR_ACT_STICK_CLICK, "/user/hand/left/input/trackpad/click"},
    {vive, XR_ACT_STICK_CLICK, "/user/hand/right/input/trackpad/click"},

    {simple, XR_ACT_MENU, "/user/hand/left/input/menu/click"},
    {simple, XR_ACT_A, "/user/hand/right/input/menu/click"},
    {simple, XR_ACT_TRIGGER, "/user/hand/left/input/select/click"},
    {simple, XR_ACT_TRIGGER, "/user/hand/right/input/select/click"},

    // No A, B, X, Y: help on the right menu button, the observer reset on the
    // right trackpad's click (the left squeeze stays free for rewinding).
    {mixed_reality, XR_ACT_MENU, "/user/hand/left/input/menu/click"},
    {mixed_reality, XR_ACT_A, "/user/hand/right/input/menu/click"},
    {mixed_reality, XR_ACT_B, "/user/hand/right/input/trackpad/click"},
    {mixed_reality, XR_ACT_TRIGGER, "/user/hand/left/input/trigger/value"},
    {mixed_reality, XR_ACT_TRIGGER, "/user/hand/right/input/trigger/value"},
    {mixed_reality, XR_ACT_SQUEEZE, "/user/hand/left/input/squeeze/click"},
    {mixed_reality, XR_ACT_SQUEEZE, "/user/hand/right/input/squeeze/click"},
    {mixed_reality, XR_ACT_STICK, "/user/hand/left/input/thumbstick"},
    {mixed_reality, XR_ACT_STICK, "/user/hand/right/input/thumbstick"},
    {mixed_reality, XR_ACT_STICK_CLICK, "/user/hand/left/input/thumbstick/click"},
    {mixed_reality, XR_ACT_STICK_CLICK, "/user/hand/right/input/thumbstick/click"},
};
// clang-format on

// The controllers laid out as Oculus Touch (A, B on the right, X, Y and the
// menu on the left, analogue or clicking squeezes) get the same table.
struct touch_like {
    // A profile here should have no rows of its own in bindings, since profile_bindings adds both
    // sources and would then list inputs twice.
    const char *profile;
    // Written without the hand: "squeeze/click" becomes "/user/hand/left/input/squeeze/click" and
    // the same for the right. A click bound to the float squeeze action is turned by the runtime
    // into 0.0 or 1.0.
    const char *squeeze; // its squeeze component
};
const touch_like touch_likes[] = {
    {hp, "squeeze/value"},    {cosmos, "squeeze/click"},    {focus3, "squeeze/click"},
    {pico4, "squeeze/value"}, {touch_pro, "squeeze/value"}, {touch_plus, "squeeze/value"},
};

// Every profile's poses and vibration are in the same places.
const struct {
    // Each row yields two bindings, one per hand, so these three add six to every profile's list.
    xr_action_id action;
    const char *component;
} everywhere[] = {
    {XR_ACT_GRIP, "input/grip/pose"},
    {XR_ACT_AIM, "input/aim/pose"},
    {XR_ACT_HAPTIC, "output/haptic"},
};

// The actions with their names, for the runtime's binding screens.
const struct {
    // Used as the index into xr.session.actions when the action is made, so the order of the rows
    // does not matter, but an id without a row would keep a null handle and read as inactive.
    xr_action_id id;
    // OpenXR wants both names unique within the action set, and the first one to be lower case
    // without spaces. A name it refuses costs all the hand controllers, because xr_create_actions
    // gives up at the first action that fails.
    const char *name, *localized;
    // Must agree with the reader used later: read_bool for BOOLEAN, read_float for FLOAT,
    // read_vector for VECTOR2F. The runtime answers a mismatch with an error, which those readers
    // turn into zero.
    XrActionType type;
    // 1 makes the action readable for each hand by its hand_path; 0 makes it one action for both,
    // to be read with XR_NULL_PATH.
    int per_hand;
} actions[] = {
    {XR_ACT_A, "button_a", "A: help", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
    {XR_ACT_B, "button_b", "B: reset observer", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
    {XR_ACT_X, "button_x", "X: help", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
    {XR_ACT_Y, "button_y", "Y: reset observer", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
    {XR_ACT_MENU, "menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT, 0},
    {XR_ACT_TRIGGER, "trigger", "Fire, stop, type a key", XR_ACTION_TYPE_FLOAT_INPUT, 1},
    {XR_ACT_STICK, "thumbstick", "Walk, turn, steer, speed", XR_ACTION_TYPE_VECTOR2F_INPUT, 1},
    {XR_ACT_STICK_CLICK, "thumbstick_click", "Escape", XR_ACTION_TYPE_BOOLEAN_INPUT, 1},
    {XR_ACT_GRIP, "grip", "Hand pose", XR_ACTION_TYPE_POSE_INPUT, 1},
    {XR_ACT_SQUEEZE, "squeeze", "Squeeze: rewind", XR_ACTION_TYPE_FLOAT_INPUT, 1},
    {XR_ACT_AIM, "aim", "Pointer", XR_ACTION_TYPE_POSE_INPUT, 1},
    {XR_ACT_HAPTIC, "haptic", "Vibration", XR_ACTION_TYPE_VIBRATION_OUTPUT, 1},
};

// Path ids are only good for the instance that made them, so they are looked up again whenever
// actions are created rather than kept in the static tables.
XrPath path(const char *text)
{
    XrPath p = XR_NULL_PATH;
    xrStringToPath(xr.instance, text, &p);
    return p;
}

// Needs the session's action set and, for a per-hand action, both entries of hand_path filled in
// beforehand. The result is handed back unreported, so that the caller can name the action in its
// message.
XrResult make_action(XrAction *action, const char *name, const char *localized, XrActionType type, int per_hand)
{
    xr_session_state &s = xr.session;
    XrActionCreateInfo info = xr_struct<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    snprintf(info.actionName, sizeof info.actionName, "%s", name);
    snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", localized);
    info.actionType = type;
    // Declaring both hands here is what later allows a query for just one of them; the runtime
    // refuses a subaction path that the action was not created with.
    info.countSubactionPaths = per_hand ? 2 : 0;
    info.subactionPaths = per_hand ? s.hand_path : nullptr;
    return xrCreateAction(s.action_set, &info, action);
}

// Shared by the state readers and xr_hand_pose_active. The handle it copies may be XR_NULL_HANDLE,
// which each of them checks before asking the runtime.
XrActionStateGetInfo get_info(xr_action_id action, XrPath sub)
{
    return {XR_TYPE_ACTION_STATE_GET_INFO, nullptr, xr.session.actions[action], sub};
}

// Gives 1 while pressed, and 0 when released, unbound, failed or without actions. The difference
// between released and absent goes to any, which is set to 1 for an active action and otherwise
// left alone, so one variable can gather the answer over many reads. On the simple controller X
// has no binding: it reads 0 and leaves any as it was.
int read_bool(xr_action_id action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = get_info(action, sub);
    XrActionStateBoolean state = xr_struct<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    if (info.action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateBoolean(xr.session.handle, &info, &state)) ||
        !state.isActive)
        return 0;
    *any = 1;
    return state.currentState ? 1 : 0;
}

// Same contract as read_bool: 0 stands for both a resting and an absent input, and only any tells
// them apart.
float read_float(xr_action_id action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = get_info(action, sub);
    XrActionStateFloat state = xr_struct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    if (info.action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateFloat(xr.session.handle, &info, &state)) ||
        !state.isActive)
        return 0.0f;
    *any = 1;
    return state.currentState;
}

// Both axes come from one query, so x and y belong to the same sync. An inactive stick reads as
// centred, and any follows the same rule as in read_bool.
ovrVector2f read_vector(xr_action_id action, XrPath sub, int *any)
{
    XrActionStateGetInfo info = get_info(action, sub);
    XrActionStateVector2f state = xr_struct<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    if (info.action == XR_NULL_HANDLE || XR_FAILED(xrGetActionStateVector2f(xr.session.handle, &info, &state)) ||
        !state.isActive)
        return {0.0f, 0.0f};
    *any = 1;
    return {state.currentState.x, state.currentState.y};
}

// The bindings of one profile: its own rows, then the poses and vibration.
uint32_t profile_bindings(const char *profile, XrActionSuggestedBinding *list)
{
    // The actions must exist by now, because their handles are copied into the list. The return
    // value is the number of entries filled; the rest of the list stays unwritten.
    const xr_session_state &s = xr.session;
    uint32_t n = 0;
    auto add = [&](xr_action_id action, const char *p) {
        // The path is turned into an id at once, so the caller may reuse its text buffer for the
        // next row.
        if (n < MAX_BINDINGS)
            list[n++] = {s.actions[action], path(p)};
    };
    char text[XR_MAX_PATH_LENGTH];
    for (const suggested_binding &b : bindings)
        if (b.profile == profile)
            add(b.action, b.path);
    // For a look-alike the loop above found nothing, and its rows are borrowed here. For Cosmos
    // that gives the 11 Touch rows other than the squeeze, then two with "squeeze/click", then the
    // six common ones: 19 in all.
    for (const touch_like &t : touch_likes) {
        if (t.profile != profile)
            continue;
        // Touch's own squeeze rows are left out because they name squeeze/value, which some
        // look-alikes lack. One path unknown to a profile makes the runtime refuse that profile's
        // whole suggestion.
        for (const suggested_binding &b : bindings)
            if (b.profile == touch && b.action != XR_ACT_SQUEEZE)
                add(b.action, b.path);
        for (const char *hand : {"left", "right"}) {
            snprintf(text, sizeof text, "/user/hand/%s/input/%s", hand, t.squeeze);
            add(XR_ACT_SQUEEZE, text);
        }
    }
    for (const auto &e : everywhere)
        for (const char *hand : {"left", "right"}) {
            snprintf(text, sizeof text, "/user/hand/%s/%s", hand, e.component);
            add(e.action, text);
        }
    return n;
}

// Has to run after the actions are created and before the set is attached: OpenXR accepts no
// suggestions once a session has its action sets.
void suggest_all()
{
    const struct {
        const char *profile;
        // The first five profiles are part of core OpenXR and need no extension. The others depend
        // on their flag in xr.ext, as the runtime refuses the path of a profile whose extension is
        // not enabled.
        int offered;
    } profiles[] = {
        {touch, 1},
        {index_profile, 1},
        {vive, 1},
        {simple, 1},
        {mixed_reality, 1},
        {hp, xr.ext.hp_controller},
        {cosmos, xr.ext.cosmos},
        {focus3, xr.ext.focus3},
        {pico4, xr.ext.pico4},
        {touch_pro, xr.ext.touch_pro},
        {touch_plus, xr.ext.touch_plus},
    };
    for (const auto &p : profiles) {
        if (!p.offered)
            continue;
        XrActionSuggestedBinding list[MAX_BINDINGS];
        uint32_t n = profile_bindings(p.profile, list);
        // All of a profile's bindings go in a single call, since a second suggestion for the same
        // profile would replace the first instead of adding to it.
        XrInteractionProfileSuggestedBinding suggestion = {XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING, nullptr,
                                                           path(p.profile), n, list};
        XrResult r = xrSuggestInteractionProfileBindings(xr.instance, &suggestion);
        // A refusal concerns this profile alone: it is noted and the loop goes on, so the other
        // controllers keep working.
        if (XR_FAILED(r))
            hmd_note("OpenXR: the runtime takes no bindings for %s (%s)", p.profile, xr_result_text(r).text);
    }
}

} // namespace

// Also the way back from a half-finished xr_create_actions: every handle is checked before it is
// destroyed and nulled afterwards, so it copes with a partly filled session and with being called
// twice. The null action_set it leaves is what the other functions here take as "no controllers".
void xr_destroy_actions()
{
    xr_session_state &s = xr.session;
    for (XrSpace *spaces : {s.grip_space, s.aim_space})
        for (int h = 0; h < 2; h++)
            if (spaces[h] != XR_NULL_HANDLE) {
                xrDestroySpace(spaces[h]);
                spaces[h] = XR_NULL_HANDLE;
            }
    // Each action is let go of by name before its set, although the set would
    // take them along: a layer between us and the runtime may keep track of
    // actions only as they are destroyed, and then refuse a new action that a
    // runtime handing out the same handle again gives us after a lost session.
    for (XrAction &action : s.actions) {
        if (action != XR_NULL_HANDLE)
            xrDestroyAction(action);
        action = XR_NULL_HANDLE;
    }
    if (s.action_set != XR_NULL_HANDLE)
        xrDestroyActionSet(s.action_set);
    s.action_set = XR_NULL_HANDLE;
    // Without this, a result from before could still pass for current input after the actions are
    // gone.
    s.actions_synced = 0;
}

// The order is fixed by OpenXR and by the helpers: the set, the hand paths, the actions, the
// suggestions, the spaces, and the attaching last, since a set can no longer be changed once
// attached. If the set, an action or the attaching fails, everything is undone and the session has
// no controllers; a refused profile or space is tolerated.
void xr_create_actions()
{
    xr_session_state &s = xr.session;
    XrActionSetCreateInfo set_info = xr_struct<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    snprintf(set_info.actionSetName, sizeof set_info.actionSetName, "vantor");
    snprintf(set_info.localizedActionSetName, sizeof set_info.localizedActionSetName, "vantor-vr");
    XrResult r = xrCreateActionSet(xr.instance, &set_info, &s.action_set);
    if (XR_FAILED(r)) {
        s.action_set = XR_NULL_HANDLE;
        hmd_note("OpenXR: no hand controllers (xrCreateActionSet: %s)", xr_result_text(r).text);
        return;
    }
    // Index 0 is the left hand and 1 the right, here and in the spaces, triggers and sticks. Both
    // must be known before the loop below, because make_action passes this array to the runtime
    // for the per-hand actions.
    s.hand_path[0] = path("/user/hand/left");
    s.hand_path[1] = path("/user/hand/right");
    for (const auto &a : actions) {
        r = make_action(&s.actions[a.id], a.name, a.localized, a.type, a.per_hand);
        if (XR_FAILED(r)) {
            hmd_note("OpenXR: no hand controllers (xrCreateAction %s: %s)", a.name, xr_result_text(r).text);
            // Takes down the actions made so far together with the set; those not reached yet are
            // null and are skipped.
            xr_destroy_actions();
            return;
        }
    }
    suggest_all();
    for (int h = 0; h < 2; h++) {
        // The identity pose puts the space's origin exactly at the grip or aim pose, with no
        // offset of our own.
        XrActionSpaceCreateInfo space_info = {XR_TYPE_ACTION_SPACE_CREATE_INFO, nullptr, s.actions[XR_ACT_GRIP],
                                              s.hand_path[h], xr_identity_pose};
        // A failure costs only this one pose of this hand; the null handle marks it as missing and
        // buttons and sticks are unaffected.
        if (XR_FAILED(xrCreateActionSpace(s.handle, &space_info, &s.grip_space[h])))
            s.grip_space[h] = XR_NULL_HANDLE;
        // The same structure serves again for the aim space: hand and offset stay, only the action
        // changes.
        space_info.action = s.actions[XR_ACT_AIM];
        if (XR_FAILED(xrCreateActionSpace(s.handle, &space_info, &s.aim_space[h])))
            s.aim_space[h] = XR_NULL_HANDLE;
    }
    XrSessionActionSetsAttachInfo attach = {XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO, nullptr, 1, &s.action_set};
    r = xrAttachSessionActionSets(s.handle, &attach);
    if (XR_FAILED(r)) {
        hmd_note("OpenXR: no hand controllers (xrAttachSessionActionSets: %s)", xr_result_text(r).text);
        xr_destroy_actions();
    }
}

// Once per frame waited for: a second sync within the frame would take the
// changes since the first one away from whoever reads the actions.
void xr_sync_actions()
{
    xr_session_state &s = xr.session;
    // A repeated call keeps the first one's actions_synced. At frame index 7 the first call syncs
    // and stores 7, and the second returns here. At index 0, before any frame was counted, each
    // call goes on, as a stored 0 cannot be told from "not synced yet".
    if (s.synced_frame == s.perf.FrameIndex && s.synced_frame > 0)
        return;
    // Cleared before the checks below, so that a missing set or a stopped session does not leave
    // the last frame's success standing.
    s.actions_synced = 0;
    if (s.action_set == XR_NULL_HANDLE || !s.running)
        return;
    // Stored before the outcome is known: a failed sync is not tried again until the next frame.
    s.synced_frame = s.perf.FrameIndex;
    XrActiveActionSet active = {s.action_set, XR_NULL_PATH};
    XrActionsSyncInfo info = {XR_TYPE_ACTIONS_SYNC_INFO, nullptr, 1, &active};
    XrResult r = xrSyncActions(s.handle, &info);
    xr_note_loss(r);
    // XR_SESSION_NOT_FOCUSED: the controllers belong to someone else for now.
    s.actions_synced = r == XR_SUCCESS;
}

// hand must be 0 or 1, as it indexes hand_path unchecked. This does not sync: the answer is as of
// the last xr_sync_actions. An error counts as not active.
int xr_hand_pose_active(int hand, int aim)
{
    XrActionStateGetInfo info = get_info(aim ? XR_ACT_AIM : XR_ACT_GRIP, xr.session.hand_path[hand]);
    XrActionStatePose state = xr_struct<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
    return info.action != XR_NULL_HANDLE && XR_SUCCEEDED(xrGetActionStatePose(xr.session.handle, &info, &state)) &&
           state.isActive;
}

// The controller type asked for is ignored; both hands are reported together as Touch. On the
// early errors the caller's structure stays untouched, but when no action turns out to be active
// it has already been zeroed, so its contents count only with ovrSuccess.
ovrResult xr_get_input_state(ovrControllerType, ovrInputState *state)
{
    xr_session_state &s = xr.session;
    if (s.action_set == XR_NULL_HANDLE || !s.running)
        return ovrError_NoInput;
    xr_sync_actions();
    if (!s.actions_synced)
        return ovrError_NoInput;
    // The buttons below are only ever added with |=, so they have to start from zero.
    memset(state, 0, sizeof *state);
    int any = 0;
    const struct {
        xr_action_id action;
        uint32_t bit;
    } buttons[] = {{XR_ACT_A, ovrButton_A},
                   {XR_ACT_B, ovrButton_B},
                   {XR_ACT_X, ovrButton_X},
                   {XR_ACT_Y, ovrButton_Y},
                   {XR_ACT_MENU, ovrButton_Enter}};
    // These actions were made without hands, hence XR_NULL_PATH; which hand a button sits on is
    // settled by the bindings. A right squeeze click on the Vive wand sets ovrButton_B here and
    // HandTrigger[1] to 1.0 further down.
    for (const auto &b : buttons)
        if (read_bool(b.action, XR_NULL_PATH, &any))
            state->Buttons |= b.bit;
    if (read_bool(XR_ACT_STICK_CLICK, s.hand_path[0], &any))
        state->Buttons |= ovrButton_LThumb;
    if (read_bool(XR_ACT_STICK_CLICK, s.hand_path[1], &any))
        state->Buttons |= ovrButton_RThumb;
    for (int h = 0; h < 2; h++) {
        float trigger = read_float(XR_ACT_TRIGGER, s.hand_path[h], &any);
        // Both fields get the runtime's value as it is: no dead zone is applied here, nor for the
        // squeeze and stick below.
        state->IndexTrigger[h] = state->IndexTriggerNoDeadzone[h] = trigger;
        float squeeze = read_float(XR_ACT_SQUEEZE, s.hand_path[h], &any);
        state->HandTrigger[h] = state->HandTriggerNoDeadzone[h] = squeeze;
        ovrVector2f stick = read_vector(XR_ACT_STICK, s.hand_path[h], &any);
        state->Thumbstick[h] = state->ThumbstickNoDeadzone[h] = stick;
    }
    // Tells absent controllers from idle ones: with a controller active but untouched, any is 1
    // and the call succeeds with all inputs at zero.
    if (!any)
        return ovrError_NoInput;
    state->ControllerType = ovrControllerType_Touch;
    // The time of the frame's prediction held in the session, not a clock read at this moment.
    state->TimeInSeconds = s.predicted_seconds;
    return ovrSuccess;
}

// hand must be 0 or 1. amplitude and seconds go on to the runtime without being clamped.
ovrResult xr_vibrate(int hand, float frequency, float amplitude, double seconds)
{
    xr_session_state &s = xr.session;
    if (s.action_set == XR_NULL_HANDLE || !s.running)
        return ovrError_NoInput;
    XrHapticActionInfo info = {XR_TYPE_HAPTIC_ACTION_INFO, nullptr, s.actions[XR_ACT_HAPTIC], s.hand_path[hand]};
    XrResult r;
    // Zero or less means stop: it ends a vibration still running instead of starting a silent one.
    if (amplitude <= 0.0f) {
        r = xrStopHapticFeedback(s.handle, &info);
    } else {
        XrHapticVibration vibration = xr_struct<XrHapticVibration>(XR_TYPE_HAPTIC_VIBRATION);
        // OpenXR counts durations in whole nanoseconds: 0.25 seconds become 250000000.
        vibration.duration = (XrDuration)(seconds * 1e9);
        // 0 ... 1 stands for 0 ... 320 Hz; 0 leaves the frequency to the controller.
        vibration.frequency = frequency > 0.0f ? frequency * 320.0f : XR_FREQUENCY_UNSPECIFIED;
        vibration.amplitude = amplitude;
        // The runtime takes haptics through a common header and recognises the real structure by
        // its type field, which xr_struct has set.
        r = xrApplyHapticFeedback(s.handle, &info, reinterpret_cast<const XrHapticBaseHeader *>(&vibration));
    }
    xr_note_loss(r);
    // XR_SESSION_NOT_FOCUSED: the controllers are someone else's for now; no failure.
    if (XR_FAILED(r))
        return hmd_fail(ovrError_NoInput, "OpenXR: the controller does not vibrate (%s)", xr_result_text(r).text);
    return ovrSuccess;
}

void xr_log_interaction_profile()
{
    xr_session_state &s = xr.session;
    if (s.handle == XR_NULL_HANDLE || s.action_set == XR_NULL_HANDLE)
        return;
    char names[2][XR_MAX_PATH_LENGTH];
    for (int h = 0; h < 2; h++) {
        XrInteractionProfileState state = xr_struct<XrInteractionProfileState>(XR_TYPE_INTERACTION_PROFILE_STATE);
        uint32_t n = 0;
        // Empty stands for "none" in the message, so it must be set before the queries, either of
        // which may leave the buffer unwritten.
        names[h][0] = 0;
        // The condition does the work: on success xrPathToString has already written the name, and
        // the body runs only when that last call failed, to empty a buffer that may hold anything.
        // A failed query or a hand without a profile stops earlier and keeps the empty name.
        if (XR_SUCCEEDED(xrGetCurrentInteractionProfile(s.handle, s.hand_path[h], &state)) &&
            state.interactionProfile != XR_NULL_PATH &&
            XR_FAILED(xrPathToString(xr.instance, state.interactionProfile, sizeof names[h], &n, names[h])))
            names[h][0] = 0;
    }
    hmd_note("OpenXR: controllers: left %s, right %s", names[0][0] ? names[0] : "none",
             names[1][0] ? names[1] : "none");
}
