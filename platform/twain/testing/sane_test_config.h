/*
 * sane_test_config.h: SANE's "test" device as the scanner tests and benchmarks use it.
 *
 *   use_sane_test_device   writes dll.conf ("test") and test.conf into a folder (one device,
 *                          300 dpi, the Grid picture, an A4 area in a 300 mm bed, the given
 *                          ppl-loss), points SANE_CONFIG_DIR at it and keeps the test backend
 *                          loaded for the process; answers false when the system's test.conf
 *                          (sane-utils) is missing
 */
#ifndef QUILLORA_PLATFORM_TWAIN_TESTING_SANE_TEST_CONFIG_H
#define QUILLORA_PLATFORM_TWAIN_TESTING_SANE_TEST_CONFIG_H

#include <string>

bool use_sane_test_device(const std::string &folder, int ppl_loss = 0);

#endif
