/*
 * Builds the session, page and hand-written line that the line-decision tests run on. start opens
 * the session on the fake engine's lists, installs the two value callbacks, opens the page and
 * allocates the tables; cell then fills line_ one cell at a time. The callbacks carry no fixture
 * pointer and reach the running test through the static current, so one fixture can be live at a
 * time.
 */
#include "engine/postproc/tests/line_test_support.h"

#include <algorithm>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_run.h"

LineTest *LineTest::current = nullptr;

namespace {

// Returns the character's shape, or -1 with out untouched when n is out of range or has no shape.
// A shaped character beyond the end of v yields 0, so a test fills in just the values it cares
// about.
int value_of(const std::vector<int16_t> &v, int n, int16_t *out) {
  const auto &shapes = FakeEngine::current->shape_of;
  if (n < 0 || static_cast<size_t>(n) >= shapes.size() || shapes[static_cast<size_t>(n)] < 0) return -1;
  *out = static_cast<size_t>(n) < v.size() ? v[static_cast<size_t>(n)] : 0;
  return shapes[static_cast<size_t>(n)];
}
int char_value(void *, int n, int16_t *out) { return value_of(LineTest::current->values_, n, out); }
int char_line_value(void *, int n, int16_t *out) { return value_of(LineTest::current->line_values_, n, out); }

}  // namespace

std::u16string u16(const uint16_t *t) {
  std::u16string s;
  for (; t != nullptr && *t != 0; ++t) s.push_back(static_cast<char16_t>(*t));
  return s;
}

void LineTest::start(std::vector<CandidateList> lists, const std::vector<int> &shapes, int language,
                     std::vector<uint16_t> stream) {
  fake_.lists = std::move(lists);
  current = this;
  open_session(language);
  svc_.char_value = char_value;
  svc_.char_line_value = char_line_value;
  pp_services_install(&svc_);
  page(shapes);
  if (stream.empty()) {
    stream.push_back(0x9600);
    // Shapes {0, 1} give the stream 0x9600, 0, 1, 0x81FC.
    for (size_t i = 0; i < shapes.size(); ++i) stream.push_back(static_cast<uint16_t>(i));
    stream.push_back(0x81FC);
  }
  open_page(stream);
  ASSERT_EQ(pp_entry_tables_alloc(s_), 0);
  ASSERT_EQ(pp_lines_alloc(s_), 0);
  allowed_.assign(PP_CODES, 1);
  line_ = std::make_unique<LineRecord>();
}

void LineTest::TearDown() {
  if (s_ != nullptr && s_->record != nullptr) {
    pp_work_free(s_);
    pp_entry_tables_free(s_);
    pp_lines_free(s_);
  }
  RunTest::TearDown();
  current = nullptr;
}

int LineTest::build_line_table() {
  if (pp_work_alloc(s_) != 0) return -1;
  return pp_build_line_table(s_);
}

void LineTest::disallow(std::initializer_list<uint16_t> codes) {
  // The codes index allowed_, which start sizes to PP_CODES, so start has to run first.
  for (uint16_t c : codes) allowed_[c] = 0;
  ASSERT_EQ(pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed_.data()), 0), 0);
}

LineCell &LineTest::cell(int i, const std::u16string &text, int entry, int top, int height, int word_height) {
  LineCell &c = line_->cells[i];
  c = LineCell{};
  c.code = static_cast<uint16_t>(i);
  c.entry = static_cast<uint16_t>(entry);
  size_t k = 0;
  for (; k < text.size() && k + 1 < PP_CELL_TEXT; ++k) c.text[k] = text[k];
  c.text[k] = 0;
  c.top_relative = static_cast<int16_t>(top);
  c.cell_height = static_cast<int16_t>(height);
  c.word_height = static_cast<int16_t>(word_height);
  // Top 32 and height 64 leave 32 below; a box running past 128, such as 100 and 64, gives 0
  // instead of a negative offset.
  c.bottom_offset = static_cast<int16_t>(std::max(0, 128 - top - height));
  for (uint8_t &link : c.links) link = 255;
  // The count never shrinks here: a shorter line needs it reset to 0 first.
  line_->cell_count = std::max<int32_t>(line_->cell_count, i + 1);
  return c;
}

std::u16string LineTest::text(int i) const { return u16(line_->cells[i].text); }

std::u16string LineTest::texts() const {
  std::u16string s;
  for (int i = 0; i < line_->cell_count; ++i) {
    if (i > 0) s.push_back(u'|');
    s += u16(line_->cells[i].text);
  }
  return s;
}
