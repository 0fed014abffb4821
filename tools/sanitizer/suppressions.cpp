// Linked into every executable of the sanitizer and fuzz builds: what LeakSanitizer is not to
// report. The system's D-Bus library, which SDL opens for the window, keeps a buffer until the
// process ends; that is not a leak of this program. Nor is the font cache that fontconfig
// keeps for cairo's text in the figures. The list of suppressions used is not
// printed, so that the program's standard error holds only its own lines.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
