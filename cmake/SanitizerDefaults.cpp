// Run-time defaults of the sanitizers for every program of a sanitizer build
// (VESKOR_SANITIZE or VESKOR_BUILD_FUZZ), so that a plain ctest run needs no
// environment. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override the
// options; a suppressions file given there is read besides the lists below.
//
// A leak suppression hides every report with a matching frame anywhere in its
// stack, and in a widget program the toolkit's event loop, and under our page's
// overrides and slots the web engine, are below nearly all of our code: so the
// leak suppressions name the library functions that keep memory to the end,
// never a whole library, never a function that calls code of ours, and never
// our code. A report with a frame of ours in it is a fault to mend.
//
// The distribution builds fontconfig and libdbus without frame pointers, so a
// stack recorded with them on the fast unwinder ends at their first frame, an
// unnamed one: the programs that meet them unwind the slow way (through the
// libraries' unwind tables), which reaches the named function that was called.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef VESKOR_LINKS_WEB_ENGINE
#include <link.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

// The web engine keeps blocks that it lets go of only in functions the
// distribution leaves unnamed: what its threads start with, what a page's
// tasks made once the page is deleted, what it sets up as it loads a page.
// Their stacks hold the engine's unnamed frames and, below, the toolkit's
// event loop or our own calls, which our page's overrides and slots run under
// too: no suppression could name them but the whole engine, which would hide
// every leak of ours under it. So the blocks the engine's own code allocates
// (the caller of the allocator is in the engine) are left out of the leak
// check as they are allocated; a block our code allocates, whatever is below
// it, is checked as always.

// Declared here: g++ ships no header for it (clang's allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));

namespace {

// Where the engine's code lies.
uintptr_t engineBegin = 0, engineEnd = 0;

int NoteTheEngine(dl_phdr_info* info, size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libQt6WebEngineCore.so"))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (!engineBegin || begin < engineBegin)
            engineBegin = begin;
        if (begin + segment.p_memsz > engineEnd)
            engineEnd = begin + segment.p_memsz;
    }
    return 1;
}

void LeaveOutTheEnginesOwn(const volatile void* block, size_t) {
    void* trace[2];
    int thread = 0;
    void* address = const_cast<void*>(block);
    // Frame 0 is the allocator's entry point, frame 1 its caller.
    if (__asan_get_alloc_stack(address, trace, 2, &thread) < 2)
        return;
    const auto caller = reinterpret_cast<uintptr_t>(trace[1]);
    if (caller >= engineBegin && caller < engineEnd)
        __lsan_ignore_object(address);
}

// The run-time takes a pair of hooks or none.
void NoFreeHook(const volatile void*) {}

__attribute__((constructor)) void WatchTheEnginesAllocations() {
    dl_iterate_phdr(NoteTheEngine, nullptr);
    if (engineEnd)
        __sanitizer_install_malloc_and_free_hooks(LeaveOutTheEnginesOwn, NoFreeHook);
}

}  // namespace
#endif

extern "C" {

// Defined in a libFuzzer target only.
int LLVMFuzzerTestOneInput(const uint8_t*, size_t) __attribute__((weak));

const char* __asan_default_options() {
    // Tests start helper programs and the viewer starts the testing module:
    // a fault in a child stops the child, and the parent sees its exit code.
    // The web engine frees its own objects with sized deletes of a base type
    // (seen in ~WebContentsAdapter); that check cannot tell its code from ours,
    // so it is off: our own objects are still checked for every other misuse.
#define VESKOR_ASAN_OPTIONS                                                      \
    "detect_stack_use_after_return=1:strict_string_checks=1:"                   \
    "check_initialization_order=1:abort_on_error=0:new_delete_type_mismatch=0"
    // The slow unwinder for the programs that meet fontconfig (the web engine
    // loads its configuration with it) or libdbus (the platform plugin of a
    // real display talks to the bus): every allocation costs more.
    static const char slow[] = VESKOR_ASAN_OPTIONS ":fast_unwind_on_malloc=0";
#ifdef VESKOR_LINKS_WEB_ENGINE
    return slow;
#else
    static const char fast[] = VESKOR_ASAN_OPTIONS;
    // Any program but a fuzz target may be asked for a real display; the
    // tests ask the others for "offscreen".
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (LLVMFuzzerTestOneInput || (platform && std::strcmp(platform, "offscreen") == 0))
        return fast;
    return slow;
#endif
#undef VESKOR_ASAN_OPTIONS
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
// connection grows a message buffer that it reads into and loses.
#define LIBDBUS_BUFFERS "leak:_dbus_read\n"

const char* __lsan_default_suppressions() {
#ifdef VESKOR_LINKS_WEB_ENGINE
    // The programs that link the web engine (textbook_ui gives them this
    // definition). Its device monitor (libudev) is never closed, and
    // fontconfig loses blocks of the configuration the engine loads with it.
    // The engine's own blocks are left out as they are allocated (above).
    return "leak:udev_new\n"
           "leak:udev_monitor_new_from_netlink\n"
           "leak:udev_monitor_filter_add_match_subsystem_devtype\n"
           "leak:FcInitLoadConfigAndFonts\n"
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
