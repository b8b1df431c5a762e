// The OpenXR backend's frames: the runtime's events and session states, the
// frame loop (wait, begin, end with the eyes' projection layer) and where the
// head, eyes and hands are at the predicted display time.
#include "hmd_openxr_state.h"

#include "pose_math.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The loop's pace while the runtime shows nothing of ours (no session running).
const std::chrono::milliseconds idle_pause(11);

// Reports an axis as tracked only when the runtime calls it both valid and tracked. Orientation
// valid and tracked with position merely valid, an estimate, gives ovrStatus_OrientationTracked
// alone. The callers store the pose whichever bits come out, so a status of 0 does not mean that
// the pose was left unwritten.
uint32_t status_of(XrSpaceLocationFlags flags)
{
    uint32_t status = 0;
    if ((flags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) && (flags & XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT))
        status |= ovrStatus_OrientationTracked;
    if ((flags & XR_SPACE_LOCATION_POSITION_VALID_BIT) && (flags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT))
        status |= ovrStatus_PositionTracked;
    return status;
}

// Compares bit for bit, with no tolerance: a head pose counts as the same when it is an untouched
// copy, and 0.0 against -0.0 already makes it different.
int same_pose(const ovrPosef &a, const ovrPosef &b) { return memcmp(&a, &b, sizeof a) == 0; }

// Called from xr_poll_events when the session becomes ready. On failure running is not set, so the
// frame loop goes on idling rather than waiting for frames.
void begin_session()
{
    xr_session_state &s = xr.session;
    XrSessionBeginInfo info = {XR_TYPE_SESSION_BEGIN_INFO, nullptr, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO};
    XrResult r = xrBeginSession(s.handle, &info);
    if (XR_FAILED(r)) {
        hmd_note("OpenXR: xrBeginSession failed (%s)", xr_result_text(r).text);
        xr_note_loss(r);
        return;
    }
    s.running = 1;
    // With no frame under way, the next call that needs one starts with a fresh xrWaitFrame.
    s.stage = XR_FRAME_NONE;
}

// Images still held go back while the session is running. With the stage cleared, an
// xr_begin_frame or xr_end_frame that follows in the same loop returns success without calling the
// runtime.
void end_session()
{
    xr_session_state &s = xr.session;
    xr_release_images();
    xrEndSession(s.handle);
    s.running = 0;
    s.stage = XR_FRAME_NONE;
}

// The runtime's own judgement of the frame: a display time more than one
// period after the last one's means the frames between were never shown.
void note_timing()
{
    xr_session_state &s = xr.session;
    ovrPerfStats &p = s.perf;
    XrDuration period = s.frame.predictedDisplayPeriod;
    int skipped = 0;
    // The first frame has no predecessor to measure from, and a period of 0 would divide by zero;
    // both count as nothing skipped.
    if (s.last_predicted > 0 && period > 0) {
        // Rounding to whole periods absorbs jitter. With a period of 11 ms, a gap of 33 ms is 3
        // periods and so 2 skipped, while a gap of 15 ms rounds to 1 and skips none. Very long
        // gaps, such as after a pause, are capped at 999.
        long long periods = llround((double)(s.frame.predictedDisplayTime - s.last_predicted) / (double)period);
        skipped = periods > 1 ? (int)(periods > 1000 ? 999 : periods - 1) : 0;
    }
    s.last_predicted = s.frame.predictedDisplayTime;
    p.DisplayPeriod = period > 0 ? (double)period * 1e-9 : 0.0;
    // A rate the runtime announced by event wins over the one worked out from the period, where
    // 11111111 ns gives about 90 Hz.
    p.DisplayRefreshRate = s.runtime_rate > 0.0f ? s.runtime_rate
                           : period > 0          ? (float)(1e9 / (double)period)
                                                 : 0.0f;
    p.FrameIndex++;
    p.FrameLate = skipped > 0;
    p.SkippedPeriods = skipped;
    // One late frame adds 1 here however long it took, while the dropped count below grows by the
    // periods missed: a gap of 3 periods adds 1 and 2.
    p.LateFrameCount += skipped > 0;
    p.AppDroppedFrameCount += skipped;
}

XrTime xr_time(double seconds)
{
    const xr_session_state &s = xr.session;
    // The exact comparison is intended: predicted_seconds is the double handed out for this frame,
    // and a caller passing it back gets the runtime's own nanosecond value, free of the rounding
    // of a trip through seconds. Other times are converted, 0.5 becoming 500000000.
    return seconds == s.predicted_seconds ? s.frame.predictedDisplayTime : (XrTime)llround(seconds * 1e9);
}

// Locates one hand by its grip (aim 0) or aim (aim 1) space. The status is cleared first, so each
// early return or failed call reads as not tracked; the pose then keeps its old value, and callers
// must look at the status before using it.
void locate_hand(XrSpace space, int hand, int aim, XrTime t, ovrPosef *pose, uint32_t *status)
{
    const xr_session_state &s = xr.session;
    *status = 0;
    if (!s.actions_synced || space == XR_NULL_HANDLE || !xr_hand_pose_active(hand, aim))
        return;
    XrSpaceLocation where = xr_struct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
    if (XR_SUCCEEDED(xrLocateSpace(space, s.local_space, t, &where))) {
        *pose = xr_pose_to_ovr(where.pose);
        *status = status_of(where.locationFlags);
    }
}

} // namespace

// Drains the runtime's event queue until xrPollEvent returns something other than XR_SUCCESS, be
// it an empty queue or an error. Sessions begin and end inside this call, so running and stage
// must be read after it, as both of its callers here do.
void xr_poll_events()
{
    xr_session_state &s = xr.session;
    while (xr.instance) {
        // Built anew for each event, because the runtime overwrites the type field and expects the
        // buffer type there on the next call.
        XrEventDataBuffer event = xr_struct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        if (xrPollEvent(xr.instance, &event) != XR_SUCCESS)
            return;
        if (event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
            // The runtime goes away (it restarts, or ends): we let go of it and ask again.
            xr.loss_pending = 2;
            continue;
        }
        if (event.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED) {
            xr_log_interaction_profile();
            continue;
        }
        if (event.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING) {
            const XrEventDataReferenceSpaceChangePending *change =
                reinterpret_cast<const XrEventDataReferenceSpaceChangePending *>(&event);
            // The local floor follows the local space wherever the runtime moves that.
            XrReferenceSpaceType type = change->referenceSpaceType;
            // The flag stays up until xr_clear_should_recenter takes it down. When we track in the
            // local floor space, a change of the LOCAL space raises it too.
            if (change->session == s.handle &&
                (type == s.tracking_space ||
                 (s.tracking_space == xr_space_local_floor && type == XR_REFERENCE_SPACE_TYPE_LOCAL)))
                s.should_recenter = 1;
            continue;
        }
        if (event.type == XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB) {
            const XrEventDataDisplayRefreshRateChangedFB *change =
                reinterpret_cast<const XrEventDataDisplayRefreshRateChangedFB *>(&event);
            s.runtime_rate = change->toDisplayRefreshRate;
            continue;
        }
        if (event.type != XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED || !s.handle)
            continue;
        const XrEventDataSessionStateChanged *change =
            reinterpret_cast<const XrEventDataSessionStateChanged *>(&event);
        // A state change queued for another session handle must not begin or end the current one.
        if (change->session != s.handle)
            continue;
        s.state = change->state;
        switch (change->state) {
        case XR_SESSION_STATE_READY:
            // A session on its way out is not begun again, even if the runtime reports it ready.
            if (!xr.quit_requested && !s.leaving)
                begin_session();
            break;
        case XR_SESSION_STATE_STOPPING:
            // OpenXR accepts xrEndSession only in the stopping state, so it is answered here at
            // once.
            end_session();
            break;
        case XR_SESSION_STATE_EXITING:
            xr_request_quit("The headset's runtime ended the session; quitting");
            break;
        case XR_SESSION_STATE_LOSS_PENDING:
            // An instance loss noted as 2 outranks a session loss and is not lowered to 1.
            if (xr.loss_pending < 1)
                xr.loss_pending = 1;
            break;
        default:
            break;
        }
    }
}

// Blocks until the runtime wants the next frame, then records its prediction. Each successful wait
// has to be followed by one xrBeginFrame, so callers check for XR_FRAME_NONE first. On failure the
// stage and the previous prediction stay as they were.
XrResult xr_wait_frame()
{
    xr_session_state &s = xr.session;
    XrFrameWaitInfo info = xr_struct<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    XrFrameState state = xr_struct<XrFrameState>(XR_TYPE_FRAME_STATE);
    XrResult r = xrWaitFrame(s.handle, &info, &state);
    if (XR_FAILED(r)) {
        xr_note_loss(r);
        return r;
    }
    s.frame = state;
    s.stage = XR_FRAME_WAITED;
    s.predicted_seconds = (double)s.frame.predictedDisplayTime * 1e-9;
    note_timing();
    return r;
}

// Null ends the frame with no layers. The address taken is that of the parameter, which lives
// until the call returns.
XrResult xr_end_frame_with(const XrCompositionLayerBaseHeader *layer)
{
    return xr_end_frame_layers(layer ? &layer : nullptr, layer ? 1 : 0);
}

// Ends the begun frame with these layers, in list order from back to front; a count of 0 shows
// nothing of ours.
XrResult xr_end_frame_layers(const XrCompositionLayerBaseHeader *const *layers, uint32_t count)
{
    xr_session_state &s = xr.session;
    XrFrameEndInfo info = xr_struct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    info.displayTime = s.frame.predictedDisplayTime;
    info.environmentBlendMode = s.blend_mode;
    info.layerCount = count;
    info.layers = count ? layers : nullptr;
    XrResult r = xrEndFrame(s.handle, &info);
    // Done even when xrEndFrame failed, so the loop starts over with a new wait. Clearing released
    // makes each eye commit a new image for the next projection; shows_image is kept, which lets
    // an unchanged quad stay up.
    s.stage = XR_FRAME_NONE;
    for (xr_chain &c : s.chains)
        c.released = 0;
    if (XR_FAILED(r))
        xr_note_loss(r);
    else
        xr.frames_submitted++;
    return r;
}

// The frame's wait happens here, where the poses are read: the runtime's
// prediction of when this frame is shown is what everything is located for.
double xr_get_predicted_display_time()
{
    xr_session_state &s = xr.session;
    xr_poll_events();
    // Waits at most once per frame: later calls find the stage waited or begun and return the same
    // time, and xr_wait_to_begin_frame then skips its own wait. With no session running, the last
    // prediction is returned.
    if (s.running && s.stage == XR_FRAME_NONE)
        xr_wait_frame();
    return s.predicted_seconds;
}

// Locates head, eyes and hands for one time and caches them in the session; xr_calc_eye_poses2 and
// xr_get_eye_fov read that cache. Without a running session or a positive time nothing is located,
// and the cached values are returned again.
ovrTrackingState xr_get_tracking_state(double abs_time)
{
    xr_session_state &s = xr.session;
    ovrTrackingState state;
    memset(&state, 0, sizeof state);
    XrTime t = xr_time(abs_time);
    if (s.running && t > 0) {
        // Comes before the hands are located, since locate_hand depends on the state of the
        // actions.
        xr_sync_actions();
        XrSpaceLocation where = xr_struct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        XrResult r = xrLocateSpace(s.view_space, s.local_space, t, &where);
        xr_note_loss(r);
        if (XR_SUCCEEDED(r) && (where.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)) {
            s.last_head = xr_pose_to_ovr(where.pose);
            s.last_head_status = status_of(where.locationFlags);
        } else {
            // The last good head pose is kept and still returned below, marked as untracked, so
            // the view holds still instead of jumping to the origin.
            s.last_head_status = 0;
        }
        XrViewLocateInfo info = {XR_TYPE_VIEW_LOCATE_INFO, nullptr, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, t,
                                 s.local_space};
        XrViewState views_state = xr_struct<XrViewState>(XR_TYPE_VIEW_STATE);
        XrView views[2] = {xr_struct<XrView>(XR_TYPE_VIEW), xr_struct<XrView>(XR_TYPE_VIEW)};
        uint32_t count = 0;
        // All or nothing: both views must come back with orientation and position valid. Otherwise
        // the eye poses are combined from the head pose, and xr_get_eye_fov leaves its output
        // alone.
        s.eyes_located = XR_SUCCEEDED(xrLocateViews(s.handle, &info, &views_state, 2, &count, views)) &&
                         count == 2 && (views_state.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT) &&
                         (views_state.viewStateFlags & XR_VIEW_STATE_POSITION_VALID_BIT);
        if (s.eyes_located)
            for (int e = 0; e < 2; e++) {
                s.located_eyes[e] = xr_pose_to_ovr(views[e].pose);
                s.located_fov[e] = views[e].fov;
            }
        for (int h = 0; h < 2; h++) {
            locate_hand(s.grip_space[h], h, 0, t, &s.hand_pose[h], &s.hand_status[h]);
            locate_hand(s.aim_space[h], h, 1, t, &s.aim_pose[h], &s.aim_status[h]);
        }
    }
    state.HeadPose.ThePose = s.last_head;
    state.HeadPose.TimeInSeconds = abs_time;
    state.StatusFlags = s.last_head_status;
    for (int h = 0; h < 2; h++) {
        // Unlike the head, an untracked hand does not keep its last pose but gets the identity.
        state.HandPoses[h].ThePose = s.hand_status[h] ? s.hand_pose[h] : xr_identity_ovr;
        state.HandPoses[h].TimeInSeconds = abs_time;
        state.HandStatusFlags[h] = s.hand_status[h];
        // Without an aim pose the hand's grip pose and status stand in together, so the pose and
        // its status flags match.
        int aimed = s.aim_status[h] != 0;
        state.HandAimPoses[h].ThePose = aimed ? s.aim_pose[h] : state.HandPoses[h].ThePose;
        state.HandAimPoses[h].TimeInSeconds = abs_time;
        state.HandAimStatusFlags[h] = aimed ? s.aim_status[h] : s.hand_status[h];
    }
    return state;
}

// The eyes as the runtime located them for this head pose, else head pose and
// offsets combined.
void xr_calc_eye_poses2(ovrPosef head, const ovrPosef hmd_to_eye_pose[ovrEye_Count], ovrPosef out[ovrEye_Count])
{
    // The located eyes belong to the head pose of the last xr_get_tracking_state. A caller that
    // changed that pose, for example by turning it, gets the combined poses instead.
    const xr_session_state &s = xr.session;
    if (s.eyes_located && same_pose(head, s.last_head)) {
        out[0] = s.located_eyes[0];
        out[1] = s.located_eyes[1];
        return;
    }
    eye_poses_from_head(head, hmd_to_eye_pose, out);
}

// Events come first, since they may start or stop the session; then a frame left open is closed,
// and only then is a new one waited for. Closing sets the stage back to none, which is what makes
// the wait below happen.
ovrResult xr_wait_to_begin_frame()
{
    xr_session_state &s = xr.session;
    xr_poll_events();
    if (s.stage == XR_FRAME_BEGUN) {
        // The last frame never ended: close it empty before the next one.
        xr_release_images();
        xr_end_frame_with(nullptr);
    }
    xr_keep_headset();
    if (!s.running) {
        // Nothing of ours is shown: the loop goes on at a gentle pace.
        std::this_thread::sleep_for(idle_pause);
        return ovrSuccess;
    }
    // Skipped when reading the predicted time already waited for this frame. A failed wait reports
    // an invalid session once quitting was requested, and otherwise a timeout.
    if (s.stage == XR_FRAME_NONE && XR_FAILED(xr_wait_frame()))
        return xr.quit_requested ? ovrError_InvalidSession : ovrError_Timeout;
    return ovrSuccess;
}

// Without a waited frame this does nothing and still succeeds, so the caller can go on drawing:
// xr_chain_current_index takes runtime images only in a begun frame and otherwise gives out our
// own target.
ovrResult xr_begin_frame()
{
    xr_session_state &s = xr.session;
    if (!s.running || s.stage != XR_FRAME_WAITED)
        return ovrSuccess;
    XrFrameBeginInfo info = xr_struct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    XrResult r = xrBeginFrame(s.handle, &info);
    if (XR_FAILED(r)) {
        xr_note_loss(r);
        // The wait was used up by the failed begin, so the next frame has to wait again.
        s.stage = XR_FRAME_NONE;
        return ovrError_InvalidParameter;
    }
    s.stage = XR_FRAME_BEGUN;
    return ovrSuccess;
}

// Turns the caller's layers into OpenXR ones and ends the begun frame. The first eye layer becomes
// the projection, with depth if both eyes have it, and the quads follow. Once begun, the frame is
// ended even when nothing can be shown.
ovrResult xr_end_frame(ovrLayerHeader const *const *layers, unsigned layer_count)
{
    xr_session_state &s = xr.session;
    if (s.stage != XR_FRAME_BEGUN)
        return ovrSuccess;
    // Gives back images that were acquired but not committed. This does not set released, so an
    // eye whose chain was not committed in this frame counts as missing below.
    xr_release_images();
    const ovrLayerEyeFov *eyes = nullptr;
    const ovrLayerEyeFovDepth *with_depth = nullptr;
    for (unsigned i = 0; i < layer_count && !eyes; i++)
        if (layers[i] && layers[i]->Type == ovrLayerType_EyeFov) {
            eyes = reinterpret_cast<const ovrLayerEyeFov *>(layers[i]);
        } else if (layers[i] && layers[i]->Type == ovrLayerType_EyeFovDepth) {
            with_depth = reinterpret_cast<const ovrLayerEyeFovDepth *>(layers[i]);
            // The depth layer extends the plain eye layer, so the code below reads either kind
            // through eyes.
            eyes = with_depth;
        }
    XrCompositionLayerProjectionView views[2];
    XrCompositionLayerDepthInfoKHR depth[2];
    // One eye without a released image drops the projection, and with it the quads, since both are
    // listed only when complete; the frame then ends empty.
    int complete = eyes != nullptr && s.frame.shouldRender;
    for (int e = 0; complete && e < 2; e++) {
        int slot = hmd_layer_eye_slot(eyes, e);
        if (slot < 0 || !s.chains[slot].released) {
            complete = 0;
            break;
        }
        xr_chain &c = s.chains[slot];
        // Replaces the guess made from the serial number when the chain was created, so later
        // commits copy into the right half of the mirror.
        c.eye = e;
        const ovrFovPort &f = eyes->Fov[e];
        const ovrRecti &vp = eyes->Viewport[e];
        views[e] = xr_struct<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW);
        views[e].pose = xr_pose_from_ovr(eyes->RenderPose[e]);
        // The eye images hold their top row first (a top-left origin), the
        // other way round from OpenGL's: a field of view with down above up
        // says the picture is stored upside down.
        views[e].fov.angleLeft = -atanf(f.LeftTan);
        views[e].fov.angleRight = atanf(f.RightTan);
        // With UpTan 1.0 and DownTan 1.2 this gives angleUp -0.876 and angleDown 0.785. With the
        // bottom-left flag the two become 0.785 and -0.876, the usual order.
        views[e].fov.angleUp = -atanf(f.DownTan);
        views[e].fov.angleDown = atanf(f.UpTan);
        if (eyes->Header.Flags & ovrLayerFlag_TextureOriginAtBottomLeft) {
            views[e].fov.angleUp = atanf(f.UpTan);
            views[e].fov.angleDown = -atanf(f.DownTan);
        }
        views[e].subImage.swapchain = c.handle;
        views[e].subImage.imageRect = {{vp.Pos.x, vp.Pos.y}, {vp.Size.w, vp.Size.h}};
        views[e].subImage.imageArrayIndex = 0;
    }
    // Each eye's depth, where both eyes' came from the runtime's images in this
    // frame: the colour's rectangle of it, 0 ... 1 between the projection's planes.
    int depth_slots[2] = {with_depth && complete && xr.ext.depth ? hmd_layer_depth_slot(with_depth, 0) : -1,
                          with_depth && complete && xr.ext.depth ? hmd_layer_depth_slot(with_depth, 1) : -1};
    // Depth goes in for both eyes or for neither: slots of 3 and -1 both become -1, and the colour
    // is submitted without depth.
    for (int e = 0; e < 2; e++)
        if (depth_slots[e] < 0 || !s.chains[depth_slots[e]].released)
            depth_slots[0] = depth_slots[1] = -1;
    for (int e = 0; e < 2 && depth_slots[e] >= 0; e++) {
        depth[e] = xr_struct<XrCompositionLayerDepthInfoKHR>(XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR);
        // Takes over the colour's rectangle and array index and changes only the swap chain, so
        // the depth image must be laid out like the colour image.
        depth[e].subImage = views[e].subImage;
        depth[e].subImage.swapchain = s.chains[depth_slots[e]].handle;
        depth[e].minDepth = 0.0f;
        depth[e].maxDepth = 1.0f;
        depth[e].nearZ = with_depth->DepthNear;
        depth[e].farZ = with_depth->DepthFar;
        // The view points into the local depth array, which has to stay alive until xrEndFrame has
        // read it at the end of this function.
        views[e].next = &depth[e];
    }
    XrCompositionLayerProjection projection =
        xr_struct<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    projection.space = s.local_space;
    projection.viewCount = 2;
    projection.views = views;
    // The quads over the eyes, each from a swap chain with a released image and none
    // acquired: a panel whose picture did not change is not drawn again, and the
    // runtime shows the image released last.
    XrCompositionLayerQuad quads[HMD_MAX_CHAINS];
    // One more entry than there are quads, for the projection.
    const XrCompositionLayerBaseHeader *list[HMD_MAX_CHAINS + 1];
    uint32_t n = 0;
    // Goes first because layers are composited in list order, which puts the quads on top. If
    // complete is 0, views may be partly unfilled and must not be listed.
    if (complete)
        list[n++] = reinterpret_cast<const XrCompositionLayerBaseHeader *>(&projection);
    uint32_t quad_count = 0;
    for (unsigned i = 0; complete && i < layer_count && quad_count < HMD_MAX_CHAINS; i++) {
        if (!layers[i] || layers[i]->Type != ovrLayerType_Quad)
            continue;
        const ovrLayerQuad *q = reinterpret_cast<const ovrLayerQuad *>(layers[i]);
        int slot = hmd_layer_quad_slot(q);
        // Tests shows_image rather than released: a panel committed in frame 10 and untouched in
        // frame 11 has released 0 but is still shown. A chain still acquired here is one whose
        // wait has not succeeded, and its quad is left out of this frame.
        if (slot < 0 || !s.chains[slot].shows_image || s.chains[slot].acquired)
            continue;
        // A reference into the array, not a copy, because the list keeps its address until the
        // frame is ended.
        XrCompositionLayerQuad &x = quads[quad_count++];
        x = xr_struct<XrCompositionLayerQuad>(XR_TYPE_COMPOSITION_LAYER_QUAD);
        x.layerFlags = XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT;
        x.space = s.local_space;
        x.eyeVisibility = XR_EYE_VISIBILITY_BOTH;
        x.subImage.swapchain = s.chains[slot].handle;
        x.subImage.imageRect = {{q->Viewport.Pos.x, q->Viewport.Pos.y}, {q->Viewport.Size.w, q->Viewport.Size.h}};
        x.subImage.imageArrayIndex = 0;
        x.pose = xr_pose_from_ovr(q->QuadPoseCenter);
        x.size = {q->QuadSize.x, q->QuadSize.y};
        list[n++] = reinterpret_cast<const XrCompositionLayerBaseHeader *>(&x);
    }
    XrResult r = xr_end_frame_layers(list, n);
    if (XR_FAILED(r))
        return xr.quit_requested ? ovrError_InvalidSession : ovrError_InvalidParameter;
    return ovrSuccess;
}

void xr_get_session_status(ovrSessionStatus *status)
{
    const xr_session_state &s = xr.session;
    // shouldRender dates from the last successful wait and can outlive the session, so running and
    // lost are checked along with it.
    status->IsVisible = s.running && s.frame.shouldRender && !xr.lost &&
                        (s.state == XR_SESSION_STATE_VISIBLE || s.state == XR_SESSION_STATE_FOCUSED);
    status->HasInputFocus = s.running && !xr.lost && s.state == XR_SESSION_STATE_FOCUSED;
    status->HmdPresent = !xr.lost;
    status->DisplayLost = xr.lost;
    status->ShouldQuit = xr.quit_requested;
    status->ShouldRecenter = s.should_recenter;
}

void xr_clear_should_recenter() { xr.session.should_recenter = 0; }

void xr_get_perf_stats(ovrPerfStats *stats) { *stats = xr.session.perf; }

// Writes only what it has good values for, so the caller must fill fov with defaults beforehand.
// Nothing is written while the headset is lost or the eyes are not located, and an eye that fails
// the check below keeps its default even if the other is replaced.
void xr_get_eye_fov(ovrFovPort fov[ovrEye_Count])
{
    const xr_session_state &s = xr.session;
    if (!s.eyes_located || xr.lost)
        return;
    for (int e = 0; e < 2; e++) {
        // Angles become tangents in the order up, down, left, right, with down and left negated to
        // come out positive: an angleLeft of -0.785 gives a LeftTan of about 1. The limit of 1.5
        // radians keeps each tangent below about 14.1.
        const XrFovf &f = s.located_fov[e];
        // Only a field of view that opens on every side of the eye's axis, and
        // short of a right angle, is taken.
        if (f.angleRight > f.angleLeft && f.angleUp > f.angleDown && f.angleLeft > -1.5f && f.angleRight < 1.5f &&
            f.angleDown > -1.5f && f.angleUp < 1.5f)
            fov[e] = {tanf(f.angleUp), tanf(-f.angleDown), tanf(-f.angleLeft), tanf(f.angleRight)};
    }
}
