/*
 * set_param.cpp: options, the page image, host callbacks and the zone list.
 *
 *   set_param, param_key_shape, lyn_get_image
 *
 * Notes
 *  1. set_param walks its argument list with one cursor: every key has a fixed list of argument
 *     kinds (integers and addresses), except keys 37 and 40, whose second argument exists only
 *     for one value of the first. The keys are applied in order; the first key that fails stops
 *     the walk, and the keys after it are not looked at.
 *  2. A refused key leaves the session as it was. Keys 2, 3 and 4 end the results of the previous
 *     page: the engine's own page bits and the working copy are freed and every store of page
 *     results is reset.
 *  3. Zone coordinates are pixels at recognition resolution: with a scale factor of 2 or more the
 *     zone keys divide what they hand out and multiply what they take in.
 */
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/interface/entry_guard.h"
#include "engine/interface/set_param.h"
#include "engine/interface/zone_store.h"

namespace {

// One slot for each letter of a key's shape, integers and addresses alike widened to intptr_t. The
// longest shape, that of PARAM_ZONE_INFO, needs eight slots.
struct Args {
  intptr_t v[PARAM_MAX_ARGS];
};

// Reports the code and hands back the answer, so a refusal fits in one return statement. Most keys
// answer -1; a null learning callback, recognition data or language session answers -2.
int fail(int code, int answer = -1) {
  engine_error(MOD_SESSION, SEV_ERROR, code);
  return answer;
}

// Bits that came from the host are only forgotten, not freed. Both pointers end up null, so
// calling this twice frees nothing twice.
void release_page(EngineSession *s) {
  if (s->owns_page && s->page_bits != nullptr) s->raw_free(s->page_bits);
  s->owns_page = 0;
  s->page_bits = nullptr;
  if (s->working_copy != nullptr) s->raw_free(s->working_copy);
  s->working_copy = nullptr;
}

int16_t *p16(intptr_t v) { return reinterpret_cast<int16_t *>(v); }

// Integer division drops the remainder: at scale 4 a stored 1003 is handed out as 250, which comes
// back as 1000 when the host passes it in again. A scale of 0 or 1 leaves the value as it is.
int scaled_out(const EngineSession *s, int value) { return s->scale >= 2 ? value / s->scale : value; }

// Runs fn with the zone and edge stores locked; answers code on any failure.
template <typename Fn>
int with_zone_stores(EngineSession *s, int code, Fn fn) {
  // The pools are reachable only between this lock and the unlock below, so fn must not keep
  // record addresses beyond its own run.
  if (zone_stores_lock(s) != 0) return fail(code);
  int result;
  try {
    result = fn(session_store(s, STORE_ZONES), session_store(s, STORE_EDGES));
  } catch (...) {
    // Without this the stores would stay locked after an exception, breaking the rule that they
    // are parked between calls.
    zone_stores_unlock(s);  // set_param reports the failure (entry_guard.h)
    throw;
  }
  zone_stores_unlock(s);
  // Whatever non-zero value fn answers becomes -1 here, with the key's own code reported once.
  return result == 0 ? 0 : fail(code);
}

// Answers null for a number outside the pool and for a record with a negative box side, attribute
// or edge count, so the keys that read a zone treat both cases as one failure.
const ZoneRecord *readable_zone(RecordPool *zones, intptr_t n) {
  if (n < INT16_MIN || n > INT16_MAX || !pool_index_valid(zones, static_cast<int>(n))) return nullptr;
  const auto *z = static_cast<const ZoneRecord *>(pool_record(zones, static_cast<int>(n)));
  if (z->left < 0 || z->right < 0 || z->top < 0 || z->bottom < 0 || z->attribute < 0 || z->edge_count < 0)
    return nullptr;
  return z;
}

// All three values are tested before the first is written, so a refused edge leaves the host's
// variables untouched. The outputs are slots 1 to 3, because slot 0 holds the zone number.
int give_edge(EngineSession *s, RecordPool *edges, int e, const Args &a) {
  if (!pool_index_valid(edges, e)) return -1;
  const auto *edge = static_cast<const ZoneEdge *>(pool_record(edges, e));
  if (edge->y < 0 || edge->x_from < 0 || edge->x_to < 0) return -1;
  *p16(a.v[1]) = static_cast<int16_t>(scaled_out(s, edge->y));
  *p16(a.v[2]) = static_cast<int16_t>(scaled_out(s, edge->x_from));
  *p16(a.v[3]) = static_cast<int16_t>(scaled_out(s, edge->x_to));
  return 0;
}

// Both ends of the range are included.
bool any_null(const Args &a, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (a.v[i] == 0) return true;
  return false;
}

// Receives every key apply_key does not handle itself, so its default case is where an unknown key
// is finally refused. Output addresses are tested before any store is locked.
int apply_zone_key(EngineSession *s, int key, const Args &a) {
  switch (key) {
    case PARAM_ZONE_COUNT:
      if (a.v[0] == 0) return fail(1034);
      return with_zone_stores(s, 1034, [&](RecordPool *zones, RecordPool *) {
        *p16(a.v[0]) = static_cast<int16_t>(pool_count(zones));
        return 0;
      });
    case PARAM_ZONE_INFO:
      if (any_null(a, 1, 7)) return fail(1026);
      return with_zone_stores(s, 1026, [&](RecordPool *zones, RecordPool *) {
        const ZoneRecord *z = readable_zone(zones, a.v[0]);
        if (z == nullptr) return -1;
        *p16(a.v[1]) = static_cast<int16_t>(scaled_out(s, z->left));
        *p16(a.v[2]) = static_cast<int16_t>(scaled_out(s, z->right));
        *p16(a.v[3]) = static_cast<int16_t>(scaled_out(s, z->top));
        *p16(a.v[4]) = static_cast<int16_t>(scaled_out(s, z->bottom));
        *p16(a.v[5]) = z->attribute;
        *p16(a.v[6]) = z->edge_count;
        *reinterpret_cast<int *>(a.v[7]) = z->kind;
        return 0;
      });
    // Starts the walk over a zone's edges: it delivers the first edge and stores that edge's
    // successor in the zone record. The position thus lives in the zone, each zone having its own,
    // and asking for the first edge again restarts the walk.
    case PARAM_ZONE_FIRST_EDGE:
      if (any_null(a, 1, 3)) return fail(1027);
      return with_zone_stores(s, 1027, [&](RecordPool *zones, RecordPool *edges) {
        const ZoneRecord *z = readable_zone(zones, a.v[0]);
        if (z == nullptr || z->edge_count == 0 || z->first_edge < 0) return -1;
        if (give_edge(s, edges, z->first_edge, a) != 0) return -1;
        // readable_zone gives a read-only record, so the same record is fetched again for writing.
        // The cursor moves only once the edge has been delivered.
        auto *zw = static_cast<ZoneRecord *>(pool_record(zones, static_cast<int>(a.v[0])));
        zw->edge_cursor = static_cast<const ZoneEdge *>(pool_record(edges, z->first_edge))->next_added;
        return 0;
      });
    case PARAM_ZONE_NEXT_EDGE:
      if (any_null(a, 1, 3)) return fail(1028);
      return with_zone_stores(s, 1028, [&](RecordPool *zones, RecordPool *edges) {
        const ZoneRecord *z = readable_zone(zones, a.v[0]);
        // A cursor of -1 means no edge is left; the key then fails with 1028 instead of giving an
        // end mark.
        if (z == nullptr || z->edge_cursor == -1) return -1;
        const int e = z->edge_cursor;
        if (give_edge(s, edges, e, a) != 0) return -1;
        auto *zw = static_cast<ZoneRecord *>(pool_record(zones, static_cast<int>(a.v[0])));
        zw->edge_cursor = static_cast<const ZoneEdge *>(pool_record(edges, e))->next_added;
        return 0;
      });
    case PARAM_ZONE_CREATE:
      // The first argument must be 0, 1 or 2. The tests on the second together leave 0 to 32767,
      // the values that stay non-negative in 16 bits: 32767 passes and 32768 is refused.
      if (a.v[2] == 0 || a.v[0] < 0 || a.v[0] > 2 || (a.v[1] & 0x8000) != 0 || a.v[1] < 0 || a.v[1] > 0xFFFF)
        return fail(1029);
      return with_zone_stores(s, 1029, [&](RecordPool *zones, RecordPool *) {
        return zone_create(zones, static_cast<int>(a.v[0]), static_cast<int>(a.v[1]), p16(a.v[2]));
      });
    case PARAM_ZONE_SET_ATTRIBUTE:
      return with_zone_stores(s, 1030, [&](RecordPool *zones, RecordPool *) {
        return zone_set_attribute(zones, static_cast<int>(a.v[0]), static_cast<int>(a.v[1]));
      });
    case PARAM_ZONE_ADD_EDGE:
      return with_zone_stores(s, 1031, [&](RecordPool *zones, RecordPool *edges) {
        // The host's coordinates are multiplied up before the range test, because the stored
        // values must fit 16 signed bits. At scale 4 a y of 8191 becomes 32764 and passes, while
        // 8192 becomes 32768 and is refused.
        const intptr_t k = s->scale >= 2 ? s->scale : 1;
        const intptr_t y = a.v[1] * k, xf = a.v[2] * k, xt = a.v[3] * k;
        if (y < 0 || xf < 0 || xt < 0 || y > 0x7FFF || xf > 0x7FFF || xt > 0x7FFF) return -1;
        return zone_add_edge(zones, edges, static_cast<int>(a.v[0]), static_cast<int>(y), static_cast<int>(xf),
                             static_cast<int>(xt));
      });
    case PARAM_ZONE_RELEASE:
    case PARAM_ZONES_RELEASE_ALL: {
      const int code = key == PARAM_ZONE_RELEASE ? 1032 : 1033;
      // content_stores_lock has already reported 1032, the code of the single release, so only the
      // release of all zones adds its own code.
      if (content_stores_lock(s) != 0) return key == PARAM_ZONE_RELEASE ? -1 : fail(code);
      const int r = with_zone_stores(s, code, [&](RecordPool *zones, RecordPool *edges) {
        // A store the page did not make comes out as null here and is passed on that way.
        RecordPool *cells = session_store(s, STORE_CELLS), *lines = session_store(s, STORE_LINES),
                   *members = session_store(s, STORE_MEMBERS);
        return key == PARAM_ZONE_RELEASE ? zone_release(zones, static_cast<int>(a.v[0]), edges, cells, lines, members)
                                         : zones_release_all(zones, edges, cells, lines, members);
      });
      content_stores_unlock(s);
      return r;
    }
    default:
      return fail(1025);
  }
}

int apply_key(EngineSession *s, int key, const Args &a) {
  // Going through 32 unsigned bits turns a negative integer into a very large one (-1 becomes
  // 4294967295), so a single upper bound refuses both ends of the range.
  auto u = [](intptr_t v) { return static_cast<uintptr_t>(static_cast<uint32_t>(v)); };
  switch (key) {
    case PARAM_IMAGE_BITS: {
      const uintptr_t w = u(a.v[1]), h = u(a.v[2]), bpr = u(a.v[3]);
      // A row must be whole 32-bit words and wide enough for its pixels: a width of 33 gives (33 +
      // 31) / 32 = 2 words, so at least 8 bytes. The limits of 32767 keep the values within the
      // session's 16-bit fields.
      if (a.v[0] == 0 || w > 32767 || h > 32767 || bpr > 32767 || bpr % 4 != 0 || bpr < (w + 31) / 32 * 4)
        return fail(1024);
      // Comes after all tests, so a refused image leaves the previous page usable, and before the
      // new pointer is stored, so that the old bits are the ones freed.
      release_page(s);
      // The bits are not copied and release_page has cleared owns_page, so the host keeps
      // ownership and must keep them valid while the session uses them.
      s->page_bits = reinterpret_cast<unsigned char *>(a.v[0]);
      s->row_reader = nullptr;
      s->row_source = nullptr;
      s->image_kind = 0;
      s->width = static_cast<int16_t>(w);
      s->height = static_cast<int16_t>(h);
      s->bytes_per_row = static_cast<int16_t>(bpr);
      // A factor left from an up-scaled page would make the zone keys divide and multiply the
      // coordinates of this one.
      s->scale = 1;
      stores_reset(s);
      return 0;
    }
    case PARAM_IMAGE_GREY_ROWS:
    case PARAM_IMAGE_COLOUR_ROWS: {
      const uintptr_t w = u(a.v[2]), h = u(a.v[3]);
      if (a.v[0] == 0 || w > 32767 || h > 32767) return fail(1024);
      // Leaves page_bits null: only the reader and its source are stored here, and lyn_get_image
      // converts the rows when the image is asked for. The source may be null; it is stored
      // unexamined.
      release_page(s);
      s->row_reader = reinterpret_cast<RowReader>(a.v[0]);
      s->row_source = reinterpret_cast<void *>(a.v[1]);
      s->image_kind = key == PARAM_IMAGE_GREY_ROWS ? 1 : 3;
      s->width = static_cast<int16_t>(w);
      s->height = static_cast<int16_t>(h);
      stores_reset(s);
      return 0;
    }
    case PARAM_LEARN_CALLBACK:
      if (a.v[0] == 0) return fail(1041, -2);
      s->learn_callback = reinterpret_cast<LearnCallback>(a.v[0]);
      return 0;
    case PARAM_PP_VALUES:
      if (u(a.v[0]) > 255 || u(a.v[1]) > 255) return fail(1063);
      s->pp_value_a = static_cast<int16_t>(a.v[0]);
      s->pp_value_b = static_cast<int16_t>(a.v[1]);
      return 0;
    case PARAM_RESULT_HOLDER:
      if (a.v[0] == 0) return fail(1039);
      // Only the address is kept, so the host's variable must still exist when a later recognition
      // run stores its result there.
      s->result_holder = reinterpret_cast<uint16_t **>(a.v[0]);
      return 0;
    case PARAM_ALLOWED_CHARS:
      if (a.v[0] == 0) return fail(1060);
      // The codes are entered in the session's own table, so the host's list is not needed after
      // this call.
      session_set_allowed(s, reinterpret_cast<const uint16_t *>(a.v[0]));
      return 0;
    case PARAM_ALLOWED_DEFAULT:
      session_set_allowed(s, nullptr);
      return 0;
    case PARAM_CONVERSION:
      if (a.v[0] == 0) {
        // Adaptive conversion takes no threshold argument, and the stored one is set to 0. The
        // fixed mode keeps the low eight bits of its second argument.
        s->conversion_mode = 0;
        s->threshold = 0;
      } else if (a.v[0] == 1) {
        s->conversion_mode = 1;
        s->threshold = static_cast<uint8_t>(a.v[1] & 0xFF);
      } else {
        return fail(1024);
      }
      return 0;
    case PARAM_RESOLUTION:
      if (u(a.v[0]) >= 32768) return fail(1024);
      s->resolution = static_cast<int16_t>(a.v[0]);
      return 0;
    case PARAM_CONVERTER_OPTION:
      if (a.v[0] != 0 && a.v[0] != 1) return fail(1024);
      s->converter_option = static_cast<uint8_t>(a.v[0]);
      return 0;
    case PARAM_PITCH:
      // The second argument exists only with a first of 0, so it is tested only then; for the
      // other modes the stored pitch value becomes 0.
      if (u(a.v[0]) > 2 || (a.v[0] == 0 && u(a.v[1]) >= 256)) return fail(1052);
      s->pitch_mode = static_cast<int16_t>(a.v[0]);
      s->pitch_value = a.v[0] == 0 ? static_cast<int16_t>(a.v[1]) : 0;
      return 0;
    case PARAM_FONT_OPTION:
      if (u(a.v[0]) >= 256) return fail(1024);
      s->font_option = static_cast<int16_t>(a.v[0]);
      return 0;
    case PARAM_LEARNING:
      if ((a.v[0] != 0 && a.v[0] != 1) || u(a.v[1]) >= 32768) return fail(1059);
      s->learning_flag = static_cast<int16_t>(a.v[0]);
      s->learning_value = static_cast<int16_t>(a.v[1]);
      return 0;
    case PARAM_UPSCALE:
      if (a.v[0] != 0 && a.v[0] != 1) return fail(1024);
      s->upscale = static_cast<uint8_t>(a.v[0]);
      return 0;
    case PARAM_FONT_TYPE:
      if (u(a.v[0]) >= 256) return fail(1052);
      s->font_type = static_cast<int16_t>(a.v[0]);
      return 0;
    case PARAM_AUTO_ORIENT:
      if (a.v[0] != 0 && a.v[0] != 1) return fail(1035);
      s->auto_orient = static_cast<int16_t>(a.v[0]);
      return 0;
    case PARAM_ORIENTATION:
      // One of the keys that give a value back: the quarter turns are written through the host's
      // address.
      if (a.v[0] == 0) return fail(1036);
      *reinterpret_cast<int *>(a.v[0]) = s->turns_found;
      return 0;
    case PARAM_OCR_DATA:
      if (a.v[0] == 0) return fail(1041, -2);
      s->ocr_data = reinterpret_cast<OcrData *>(a.v[0]);
      return 0;
    case PARAM_LANGUAGE_SESSION:
      if (a.v[0] == 0) return fail(1040, -2);
      s->language_session = reinterpret_cast<PpSession *>(a.v[0]);
      return 0;
    case PARAM_RESULT_PATH:
      if (u(a.v[0]) > 2) return fail(1062);
      s->result_path = static_cast<int16_t>(a.v[0]);
      return 0;
    case PARAM_PROGRESS:
      // Null is accepted here, unlike for the learning callback, and switches progress reports
      // off.
      s->progress = reinterpret_cast<ProgressCallback>(a.v[0]);
      return 0;
    default:
      return apply_zone_key(s, key, a);
  }
}

}  // namespace

// Each letter stands for one argument, p for an address and i for an integer. An empty string is a
// valid key without arguments, whereas null means the key is unknown. The value of first matters
// only for PARAM_CONVERSION and PARAM_PITCH.
extern "C" const char *param_key_shape(int key, long first) {
  switch (key) {
    case PARAM_IMAGE_BITS: return "piii";
    case PARAM_IMAGE_GREY_ROWS:
    case PARAM_IMAGE_COLOUR_ROWS: return "ppii";
    case PARAM_LEARN_CALLBACK:
    case PARAM_RESULT_HOLDER:
    case PARAM_ALLOWED_CHARS:
    case PARAM_ORIENTATION:
    case PARAM_OCR_DATA:
    case PARAM_LANGUAGE_SESSION:
    case PARAM_PROGRESS:
    case PARAM_ZONE_COUNT: return "p";
    case PARAM_PP_VALUES:
    case PARAM_LEARNING:
    case PARAM_ZONE_SET_ATTRIBUTE: return "ii";
    case PARAM_ALLOWED_DEFAULT:
    case PARAM_ZONES_RELEASE_ALL: return "";
    case PARAM_CONVERSION: return first == 1 ? "ii" : "i";
    case PARAM_PITCH: return first == 0 ? "ii" : "i";
    case PARAM_RESOLUTION:
    case PARAM_CONVERTER_OPTION:
    case PARAM_FONT_OPTION:
    case PARAM_UPSCALE:
    case PARAM_FONT_TYPE:
    case PARAM_AUTO_ORIENT:
    case PARAM_RESULT_PATH:
    case PARAM_ZONE_RELEASE: return "i";
    case PARAM_ZONE_INFO: return "ippppppp";
    case PARAM_ZONE_FIRST_EDGE:
    case PARAM_ZONE_NEXT_EDGE: return "ippp";
    case PARAM_ZONE_CREATE: return "iip";
    case PARAM_ZONE_ADD_EDGE: return "iiii";
    default: return nullptr;
  }
}

// Keys applied before a failing one stay applied; nothing is rolled back. A call whose first key
// is PARAM_END answers 0 even without a session, since the session is tested inside the loop.
extern "C" int set_param(EngineSession *session, int key, ...) {
  va_list ap;
  va_start(ap, key);
  int result = 0;
  for (; key != PARAM_END; key = va_arg(ap, int)) {
    if (session == nullptr) {
      result = fail(1024);
      break;
    }
    // The shape of keys 37 and 40 depends on their first argument, which is an integer.
    const char *shape = param_key_shape(key, 0);
    // The walk cannot go on past an unknown key: without its shape there is no telling how many
    // arguments to skip to reach the next key.
    if (shape == nullptr) {
      result = fail(1025);
      break;
    }
    // Zeroed for each key, so an argument the shape leaves out reads as 0 and not as a value of
    // the key before.
    Args args{};
    for (int i = 0; shape[i] != '\0'; ++i) {
      // Each argument must be read with the type it was passed as, or the cursor loses its place;
      // a host therefore has to pass real pointers for p and plain int values for i.
      args.v[i] = shape[i] == 'p' ? reinterpret_cast<intptr_t>(va_arg(ap, void *)) : va_arg(ap, int);
      // With the first argument known, the shape is looked up again. PARAM_PITCH starts as "ii"; a
      // first argument of 2 changes it to "i" and the loop ends after one argument.
      // PARAM_CONVERSION starts as "i" and grows to "ii" when the first is 1. For other keys the
      // same string comes back.
      if (i == 0) shape = param_key_shape(key, static_cast<long>(args.v[0]));
    }
    try {
      result = apply_key(session, key, args);
    } catch (...) {  // a store that could not grow (entry_guard.h)
      // Caught inside the loop so that no exception leaves through the C interface and va_end is
      // still reached.
      result = entry_failed(-1);
    }
    if (result != 0) break;
  }
  va_end(ap);
  return result;
}

// Gives out the session's own pointer, not a copy, so it is good only until the next image key or
// the end of the session. The outputs are written only on success.
extern "C" int lyn_get_image(EngineSession *s, void **bits, int *width, int *height, int *bytes_per_row) try {
  if (s == nullptr || bits == nullptr || width == nullptr || height == nullptr || bytes_per_row == nullptr)
    return fail(1024);
  // Rows from a reader are converted only when no bits are held yet. A session with neither bits
  // nor a reader has no image and answers -1.
  if (s->page_bits == nullptr) {
    if (s->row_reader == nullptr) return fail(1024);
    if (session_convert_page(s) != 0) return fail(1064);
  }
  *bits = s->page_bits;
  *width = s->width;
  *height = s->height;
  *bytes_per_row = s->bytes_per_row;
  return 0;
} catch (...) {
  return entry_failed(-1);
}
