/* A library named like the legacy library that lacks its export. */
__attribute__((visibility("default"))) int QLR_SomethingElse(void) { return 0; }
