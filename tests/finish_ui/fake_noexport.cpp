// A library that loads but has no report entry point.
extern "C" __attribute__((visibility("default"))) int NotTheReport(int x) { return x + 1; }
