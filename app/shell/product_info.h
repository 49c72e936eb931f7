/*
 * product_info.h: the hook to the optional product-information library, and the maker's web
 * page.
 *
 * The library "libvelainfo.so" is loaded from the program folder only (never through a search
 * path) by event 1 and freed after event 2; its entry "VelaInfo" (int32 code, pointer data)
 * hears the events: 1 start, 2 end, 7 a settings file is about to be read (data: its 140-byte
 * path, which the library may change), 8, 9 and 11 scan failures.
 *
 *   info_library_call        the entry's answer, or -1 when the library is not loaded or has
 *                            no entry
 *   open_maker_web_page      write "vela.url" in the state folder and open the address with
 *                            the viewer; 0, or -1 when the file cannot be written
 *   maker_web_address        the address of the link and of "vela.url"
 *   build_number             2104
 *   INFO_LIBRARY_FILE, INFO_LIBRARY_ENTRY
 */
#ifndef QUILLORA_APP_SHELL_PRODUCT_INFO_H
#define QUILLORA_APP_SHELL_PRODUCT_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

#define INFO_LIBRARY_FILE "libvelainfo.so"
#define INFO_LIBRARY_ENTRY "VelaInfo"
enum { INFO_START = 1, INFO_END = 2, BUILD_NUMBER = 2104 };

int info_library_call(int code, void *data);
int open_maker_web_page(void);
const char *maker_web_address(void);
int build_number(void);

#ifdef __cplusplus
}
#endif

#endif
