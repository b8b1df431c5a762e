// Test processes that open a window never unload a shared library.
//
// SDL unloads the OpenGL driver and the window system's libraries when it shuts
// down; the blocks their globals still pointed at then look leaked to
// LeakSanitizer, with no module left to name in a suppression. Defined in the
// executable, this dlclose takes the place of the C library's for every caller.
extern "C" int dlclose(void *)
{
    return 0;
}
