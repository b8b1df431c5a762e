// Leaks of system libraries that LeakSanitizer would otherwise blame on the VR tests:
// Mesa's software driver keeps what its feedback mode allocated, and SDL's D-Bus
// connection is never shut down. Both libraries stay loaded (keep_libraries.cpp),
// so their names can be matched.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:libdbus-1.so\n";
}
