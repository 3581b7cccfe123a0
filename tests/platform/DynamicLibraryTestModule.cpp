// Library with one export, loaded by the dynamic-library tests; built twice
// with different answers.
#ifdef QUERRIN_TEST_SECOND_MODULE
extern "C" __attribute__((visibility("default"))) int querrin_test_answer() { return 43; }
#else
extern "C" __attribute__((visibility("default"))) int querrin_test_answer() { return 42; }
#endif
