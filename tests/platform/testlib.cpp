// A library with C entry points, as the report library exports them.
extern "C" __attribute__((visibility("default"))) int TestlibAnswer(int x) { return x * 2 + 1; }
