// A product-information library without the entry "VelaInfo": loaded and freed, never called.
extern "C" __attribute__((visibility("default"))) int velainfo_something_else(void) { return 1; }
