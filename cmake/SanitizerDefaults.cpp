// Run-time defaults of the sanitizers for every program of a sanitizer build
// (VESKOR_SANITIZE or VESKOR_BUILD_FUZZ), so that a plain ctest run needs no
// environment. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override the
// options; a suppressions file given there is read besides the lists below.
//
// Every suppression names a system library, never our code: a report with a
// frame of ours in it is a fault to mend.

extern "C" {

const char* __asan_default_options() {
    // Tests start helper programs and the viewer starts the testing module:
    // a fault in a child stops the child, and the parent sees its exit code.
    // The web engine frees its own objects with sized deletes of a base type
    // (seen in ~WebContentsAdapter); that check cannot tell its code from ours,
    // so it is off: our own objects are still checked for every other misuse.
    return "detect_stack_use_after_return=1:strict_string_checks=1:"
           "check_initialization_order=1:abort_on_error=0:new_delete_type_mismatch=0";
}

const char* __asan_default_suppressions() {
    // libxkbcommon-x11 copies the names of the keyboard's atoms with strndup
    // straight out of the X server's reply, where they are counted and not
    // terminated. strict_string_checks has the strndup interceptor measure
    // the whole string, which runs past the reply as QApplication connects
    // to a display: only reads the library makes through an interceptor are
    // left unchecked, everything it hands to us still is.
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}

const char* __lsan_default_suppressions() {
    // The toolkit's own libraries keep memory until exit (font caches, the
    // web engine's singletons and threads): the widget tests would all fail.
    return "leak:libfontconfig.so\n"
           "leak:libQt6WebEngineCore.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

}  // extern "C"
