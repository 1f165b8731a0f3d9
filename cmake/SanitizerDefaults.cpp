// Run-time defaults of the sanitizers for every program of a sanitizer build
// (VESKOR_SANITIZE or VESKOR_BUILD_FUZZ). The environment (ASAN_OPTIONS,
// UBSAN_OPTIONS, LSAN_OPTIONS) still overrides them.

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

const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

}  // extern "C"
