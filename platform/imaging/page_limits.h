/*
 * page_limits.h: the size a page image may have, shared by every reader of page files (the
 * program's imaging library and the engine's page reader).
 *
 *   IMAGING_MAX_SIDE     pixels a side: the engine's coordinates are 16-bit
 *   IMAGING_MAX_PIXELS   pixels in all: A4 at 600 dpi fits (35 million); a file claiming more is
 *                        refused from its header, before any pixel is decoded or allocated
 *
 * Header only, without dependencies, so that any target may hold its readers to the same limit.
 */
#ifndef QUILLORA_PLATFORM_IMAGING_PAGE_LIMITS_H
#define QUILLORA_PLATFORM_IMAGING_PAGE_LIMITS_H

enum { IMAGING_MAX_SIDE = 32767 };
#define IMAGING_MAX_PIXELS 40000000LL

#endif
