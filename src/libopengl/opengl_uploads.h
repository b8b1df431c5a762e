// One upload per frame of each picture the eyes share (the emulated picture, the OSD
// layers, the panels): the second eye draws the texture the first one uploaded.
#pragma once

// The textures that may be shared, as upload slots.
enum { UPLOAD_IMAGE = 0, UPLOAD_OSD = 1, UPLOAD_PANEL = 9, UPLOAD_SLOTS = 16 };

// From opengl_eyes_begin to opengl_eyes_end (both eyes of one frame), a texture
// given the same pixels (address and variant) again is not uploaded again: a driver
// that draws in threads of its own (Mesa's software one) would otherwise wait for the
// first eye's drawing to finish before the texture may change. Outside, every call
// uploads.
void opengl_eyes_begin();
void opengl_eyes_end();
// 1 when `slot` is to be uploaded from `pixels` now; notes it.
int opengl_upload_due(int slot, const void *pixels, int variant);
