// Leaks of system libraries that LeakSanitizer would otherwise blame on these
// tests: Mesa's software driver and SDL's D-Bus connection (as in the VR tests),
// and the OpenXR loader, which keeps about a kilobyte of every instance it made
// after xrDestroyInstance. The libraries stay loaded (keep_libraries.cpp), so
// their names can be matched.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libdbus-1.so\n"
           "leak:libopenxr_loader.so\n";
}
