// The head-mounted display session and the per-eye rendering.
#pragma once

// The current head position becomes the view origin.
void reset_observer_ovr();
