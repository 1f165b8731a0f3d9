// Run-time defaults of the sanitizers for every program of a sanitizer build
// (VESKOR_SANITIZE or VESKOR_BUILD_FUZZ), so that a plain ctest run needs no
// environment. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override the
// options; a suppressions file given there is read besides the lists below.
//
// A leak suppression hides every report with a matching frame anywhere in its
// stack, and in a widget program the toolkit's event loop is below nearly all
// of our code: so the leak suppressions name the library functions that keep
// memory to the end, never a whole library, and never our code. A report with
// a frame of ours in it is a fault to mend.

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

// Every program that opens a real display: the platform plugin's D-Bus
// connection keeps a message buffer that libdbus allocates in an unnamed
// function without a frame pointer, so its stack ends at libdbus' first frame.
// libdbus calls code of ours only through Qt's D-Bus module, which we do not use.
#define LIBDBUS_BUFFERS "leak:libdbus-1.so\n"

const char* __lsan_default_suppressions() {
#ifdef VESKOR_LINKS_WEB_ENGINE
    // The programs that link the web engine (textbook_ui gives them this
    // definition). Its device monitor (libudev) is never closed. The engine
    // and fontconfig, which it loads its configuration with, keep memory
    // until exit in functions that the distribution's builds leave unnamed
    // and without frame pointers: a stack recorded there ends at their first
    // frame, so only the library can be named. fontconfig calls no code of
    // ours; the engine does (our page's overrides, the slots of its signals),
    // so this entry is for these programs only.
    return "leak:udev_new\n"
           "leak:udev_monitor_new_from_netlink\n"
           "leak:udev_monitor_filter_add_match_subsystem_devtype\n"
           "leak:libfontconfig.so\n"
           "leak:libQt6WebEngineCore.so\n"
           LIBDBUS_BUFFERS;
#else
    // Offscreen the toolkit leaves nothing unreachable behind in the other
    // programs.
    return LIBDBUS_BUFFERS;
#endif
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

}  // extern "C"
