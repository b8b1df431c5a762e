// Test processes that open a window, and the program in the sanitizer build, never
// unload a shared library, and leave the system libraries' own leaks aside.
//
// SDL unloads the OpenGL driver and the window system's libraries when it shuts
// down; the blocks their globals still pointed at then look leaked to
// LeakSanitizer, with no module left to name in a suppression. Defined in the
// executable, this dlclose takes the place of the C library's for every caller.
extern "C" int dlclose(void *) { return 0; }

// With the libraries kept loaded their names can be matched: Mesa's software
// driver keeps what its feedback mode allocated, SDL's D-Bus connection is never
// shut down, and the OpenXR loader keeps about a kilobyte of every instance.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libdbus-1.so\n"
           "leak:libopenxr_loader.so\n";
}
