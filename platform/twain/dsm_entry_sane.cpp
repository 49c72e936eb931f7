/*
 * dsm_entry_sane.cpp: DSM_Entry of twain_32.so, the source manager over libsane.
 */
#include "platform/twain/dsm_core.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(
    TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
    TW_MEMREF data) {
  return twain::dsm_entry(twain::make_sane_backend, origin, dest, dg, dat, msg, data);
}
