/*
 * dsm_core.h: the TWAIN source manager of our own, over a ScanBackend.
 *
 *   dsm_entry            the source manager's entry point on a backend (DSM_Entry of
 *                        twain_32.so and twain_32_fake.so forwards here)
 *   dsm_backend_factory  each library names the backend it runs on
 *   dsm_reset_for_tests  forget every session (unit tests that link the core directly)
 *
 * One application and one open source at a time (the scanner module keeps one session).
 */
#ifndef QUILLORA_PLATFORM_TWAIN_DSM_CORE_H
#define QUILLORA_PLATFORM_TWAIN_DSM_CORE_H

#include <memory>
#include <vector>

#include "platform/twain/scan_backend.h"
#include "platform/twain/twain.h"

namespace twain {

using BackendFactory = std::unique_ptr<ScanBackend> (*)();

TW_UINT16 dsm_entry(BackendFactory factory, TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg,
                    TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
void dsm_reset_for_tests();

/* Pixel rows of a whole frame, packed: (w + 7) / 8, w or 3w bytes a row. */
struct PackedFrame {
  int32_t width = 0, height = 0, bits = 8; /* bits per pixel: 1, 8 or 24 */
  int32_t row_bytes = 0;
  std::vector<uint8_t> rows;
};

/* Copies a backend frame's rows into packed rows: each row gives min(source, packed) bytes, so a
 * source's padding never reaches the caller and a short source row is completed with zeros. */
void pack_frame_rows(const std::vector<uint8_t> &data, const ScanFrame &frame, PackedFrame &out);

/* The whole-page bitmap of a packed frame: header, palette, rows bottom-up padded to 4 bytes. */
GlobalMem make_native_bitmap(const PackedFrame &frame, int32_t dpi);

}  // namespace twain

#endif
