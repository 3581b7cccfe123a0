// Library with one export, loaded by the dynamic-library tests.
extern "C" __attribute__((visibility("default"))) int querrin_test_answer() { return 42; }
