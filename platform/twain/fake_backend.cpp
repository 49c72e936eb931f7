/*
 * fake_backend.cpp: a scanner described by an INI file, for the tests of the scanner module.
 *
 *   FakeBackend        ScanBackend over the file named by QUILLORA_FAKE_SCANNER
 *   read_pnm           the page image: binary PBM, PGM or PPM (maxval 255)
 *   make_fake_backend
 *
 * The file has a section [devices] (count = n) and one section [device<i>] per device:
 *   name, vendor, model, type        the device list
 *   resolutions = 200,300,600        a word list of dpi, or
 *   resolution_range = 50,600,100    a range (minimum, maximum, step)
 *   brightness = -500,100            ranges of the two options (absent: no such option)
 *   contrast = -500,100
 *   modes = Lineart,Gray,Color       the scan modes offered
 *   sources = Flatbed,Automatic Document Feeder
 *   sheets = 3                       sheets in the feeder tray
 *   sensor = 1                       the device has a "page-loaded" sensor
 *   start_status = 0,0,3             the status of the k-th start (numbered as the library's)
 *   open_status = 3                  the status every open answers
 *   hand_scanner = 1                 frames do not tell their number of lines in advance
 *   padding = 7                      bytes added to every row of a frame
 *   image = /path/page.pgm           the page every sheet carries (else a grid is drawn)
 *   width_mm, height_mm              the largest scan area
 *   strip = min,preferred,max        memory-transfer sizes offered instead of the usual ones
 *
 * Notes
 *  1. The feeder tray belongs to the process (the library is never unloaded): a sheet leaves the
 *     tray when its frame has been read to the end; a sheet started and cancelled goes back.
 *  2. The image is delivered as the file holds it, converted to the mode: grey values below 128
 *     are black in line art; colour pages are given their grey as (r + g + b) / 3.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/twain/scan_backend.h"
#include "platform/win32/profile.h"

namespace twain {
namespace {

struct Tray {
  bool loaded = false;
  long sheets = 0;
  long starts = 0;
};
Tray &tray() {
  static Tray t;
  return t;
}

std::vector<std::string> split(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

std::vector<long> numbers(const std::string &text) {
  std::vector<long> out;
  for (const std::string &s : split(text)) out.push_back(std::strtol(s.c_str(), nullptr, 10));
  return out;
}

/* A binary PNM image as rows of grey (channels 1) or RGB (channels 3) bytes. */
struct Picture {
  int width = 0, height = 0, channels = 1;
  std::vector<uint8_t> pixels;
};

bool read_token(std::istream &in, long &value) {
  int c = in.get();
  while (c != EOF) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = in.get();
    } else if (!std::isspace(c)) {
      break;
    }
    c = in.get();
  }
  if (c == EOF || !std::isdigit(c)) return false;
  value = 0;
  while (c != EOF && std::isdigit(c)) {
    value = value * 10 + (c - '0');
    if (value > 100000) return false;
    c = in.get();
  }
  return true;  /* the one whitespace byte after the number is consumed */
}

bool read_pnm(const std::string &path, Picture &out) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {0, 0};
  if (!in.read(magic, 2) || magic[0] != 'P' || (magic[1] != '4' && magic[1] != '5' && magic[1] != '6'))
    return false;
  long w = 0, h = 0, maxval = 1;
  if (!read_token(in, w) || !read_token(in, h)) return false;
  if (magic[1] != '4' && (!read_token(in, maxval) || maxval != 255)) return false;
  if (w <= 0 || h <= 0 || w > 20000 || h > 30000) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.channels = magic[1] == '6' ? 3 : 1;
  out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(out.channels), 255);
  if (magic[1] == '4') {
    size_t row = static_cast<size_t>((w + 7) / 8);
    std::vector<char> bits(row);
    for (long y = 0; y < h; ++y) {
      if (!in.read(bits.data(), static_cast<std::streamsize>(row))) return false;
      for (long x = 0; x < w; ++x)
        if (bits[static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) out.pixels[static_cast<size_t>(y * w + x)] = 0;
    }
    return true;
  }
  return static_cast<bool>(in.read(reinterpret_cast<char *>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size())));
}

class FakeBackend : public ScanBackend {
 public:
  ScanStatus init() override {
    const char *file = std::getenv("QUILLORA_FAKE_SCANNER");
    if (file == nullptr || *file == '\0') return SCAN_IO_ERROR;
    file_ = file;
    return SCAN_GOOD;
  }
  void exit() override { close(); }
  ScanStatus devices(std::vector<ScanDeviceInfo> &out) override {
    out.clear();
    int n = get_private_profile_int("devices", "count", 1, file_.c_str());
    for (int i = 0; i < n && i < 16; ++i) {
      std::string section = "device" + std::to_string(i);
      out.push_back({text(section, "name", ("fake:" + std::to_string(i)).c_str()),
                     text(section, "vendor", "Quillora"), text(section, "model", "fake scanner"),
                     text(section, "type", "virtual device")});
    }
    return SCAN_GOOD;
  }
  ScanStatus open(const std::string &name) override {
    std::vector<ScanDeviceInfo> list;
    devices(list);
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name != name) continue;
      section_ = "device" + std::to_string(i);
      int status = get_private_profile_int(section_.c_str(), "open_status", 0, file_.c_str());
      if (status != 0) return static_cast<ScanStatus>(status);
      build_options();
      Tray &t = tray();
      if (!t.loaded) {
        t.loaded = true;
        t.sheets = get_private_profile_int(section_.c_str(), "sheets", 10, file_.c_str());
      }
      open_ = true;
      return SCAN_GOOD;
    }
    return SCAN_INVAL;
  }
  void close() override {
    cancel();
    open_ = false;
  }
  bool option(const std::string &name, ScanOption &out) override {
    auto it = options_.find(name);
    if (!open_ || it == options_.end()) return false;
    out = it->second;
    return true;
  }
  ScanStatus get_word(const std::string &name, int32_t &value) override {
    if (name == "page-loaded" && options_.count(name)) {
      value = tray().sheets > 0 ? 1 : 0;
      return SCAN_GOOD;
    }
    auto it = words_.find(name);
    if (!open_ || it == words_.end()) return SCAN_UNSUPPORTED;
    value = it->second;
    return SCAN_GOOD;
  }
  ScanStatus set_word(const std::string &name, int32_t value, bool &inexact) override {
    inexact = false;
    auto it = options_.find(name);
    if (!open_ || it == options_.end() || it->second.type == SCAN_TYPE_STRING || !it->second.settable)
      return SCAN_UNSUPPORTED;
    words_[name] = value;
    return SCAN_GOOD;
  }
  ScanStatus get_string(const std::string &name, std::string &value) override {
    auto it = strings_.find(name);
    if (!open_ || it == strings_.end()) return SCAN_UNSUPPORTED;
    value = it->second;
    return SCAN_GOOD;
  }
  ScanStatus set_string(const std::string &name, const std::string &value) override {
    auto it = options_.find(name);
    if (!open_ || it == options_.end() || it->second.type != SCAN_TYPE_STRING) return SCAN_UNSUPPORTED;
    const std::vector<std::string> &allowed = it->second.strings;
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) return SCAN_INVAL;
    strings_[name] = value;
    return SCAN_GOOD;
  }
  ScanStatus start() override {
    if (!open_) return SCAN_INVAL;
    Tray &t = tray();
    ++t.starts;
    std::vector<long> statuses = numbers(text(section_, "start_status", ""));
    if (static_cast<size_t>(t.starts) <= statuses.size() && statuses[static_cast<size_t>(t.starts - 1)] != 0)
      return static_cast<ScanStatus>(statuses[static_cast<size_t>(t.starts - 1)]);
    feeding_ = strings_["source"].find("Feeder") != std::string::npos;
    if (feeding_ && t.sheets <= 0) return SCAN_NO_DOCS;
    return render();
  }
  ScanStatus parameters(ScanFrame &frame) override {
    if (!started_) return SCAN_INVAL;
    frame = frame_;
    if (get_private_profile_int(section_.c_str(), "hand_scanner", 0, file_.c_str()) && !read_all_) frame.lines = -1;
    return SCAN_GOOD;
  }
  ScanStatus read(uint8_t *buffer, int32_t capacity, int32_t &length) override {
    length = 0;
    if (!started_) return SCAN_CANCELLED;
    if (position_ >= data_.size()) {
      if (!read_all_ && feeding_) --tray().sheets;
      read_all_ = true;
      return SCAN_EOF;
    }
    size_t n = std::min(static_cast<size_t>(capacity), data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    length = static_cast<int32_t>(n);
    return SCAN_GOOD;
  }
  void cancel() override {
    started_ = false;
    data_.clear();
    position_ = 0;
  }
  void memxfer_sizes(uint32_t &min, uint32_t &preferred, uint32_t &max) override {
    std::vector<long> v = numbers(text(section_, "strip", ""));
    if (v.size() == 3) {
      min = static_cast<uint32_t>(v[0]);
      preferred = static_cast<uint32_t>(v[1]);
      max = static_cast<uint32_t>(v[2]);
    }
  }

 private:
  std::string text(const std::string &section, const char *key, const char *def) {
    char buffer[1024];
    get_private_profile_string(section.c_str(), key, def, buffer, sizeof buffer, file_.c_str());
    return buffer;
  }

  void build_options() {
    options_.clear();
    words_.clear();
    strings_.clear();
    ScanOption res;
    res.unit = SCAN_UNIT_DPI;
    std::vector<long> list = numbers(text(section_, "resolutions", ""));
    std::vector<long> range = numbers(text(section_, "resolution_range", ""));
    if (!list.empty()) {
      res.constraint = SCAN_WORD_LIST;
      for (long v : list) res.words.push_back(static_cast<int32_t>(v));
    } else {
      if (range.size() != 3) range = {50, 600, 1};
      res.constraint = SCAN_RANGE;
      res.min = static_cast<int32_t>(range[0]);
      res.max = static_cast<int32_t>(range[1]);
      res.quant = static_cast<int32_t>(range[2]);
    }
    options_["resolution"] = res;
    words_["resolution"] = res.constraint == SCAN_WORD_LIST ? res.words[0] : 300;
    for (const char *name : {"brightness", "contrast"}) {
      std::vector<long> r = numbers(text(section_, name, ""));
      if (r.size() < 2) continue;
      ScanOption o;
      o.constraint = SCAN_RANGE;
      o.min = static_cast<int32_t>(r[0]);
      o.max = static_cast<int32_t>(r[1]);
      o.quant = r.size() > 2 ? static_cast<int32_t>(r[2]) : 1;
      options_[name] = o;
      words_[name] = 0;
    }
    ScanOption mode;
    mode.type = SCAN_TYPE_STRING;
    mode.constraint = SCAN_STRING_LIST;
    mode.strings = split(text(section_, "modes", "Lineart,Gray,Color"));
    options_["mode"] = mode;
    strings_["mode"] = mode.strings.empty() ? "" : mode.strings[0];
    ScanOption source = mode;
    source.strings = split(text(section_, "sources", "Flatbed"));
    options_["source"] = source;
    strings_["source"] = source.strings.empty() ? "" : source.strings[0];
    if (get_private_profile_int(section_.c_str(), "sensor", 1, file_.c_str())) {
      ScanOption sensor;
      sensor.type = SCAN_TYPE_BOOL;
      sensor.settable = false;
      options_["page-loaded"] = sensor;
    }
    int width = get_private_profile_int(section_.c_str(), "width_mm", 216, file_.c_str());
    int height = get_private_profile_int(section_.c_str(), "height_mm", 356, file_.c_str());
    const char *edges[4] = {"tl-x", "tl-y", "br-x", "br-y"};
    for (int i = 0; i < 4; ++i) {
      ScanOption g;
      g.type = SCAN_TYPE_FIXED;
      g.unit = SCAN_UNIT_MM;
      g.constraint = SCAN_RANGE;
      g.min = 0;
      g.max = (i % 2 == 0 ? width : height) << 16;
      options_[edges[i]] = g;
      words_[edges[i]] = i < 2 ? 0 : g.max;
    }
  }

  /* Fills data_ with the sheet's frame in the current mode. */
  ScanStatus render() {
    Picture pic;
    std::string image = text(section_, "image", "");
    if (!image.empty()) {
      if (!read_pnm(image, pic)) return SCAN_IO_ERROR;
    } else {
      /* A grid of one-pixel lines every 32 pixels over the scan area at the resolution. */
      int dpi = words_["resolution"];
      pic.width = static_cast<int>((static_cast<int64_t>(words_["br-x"] - words_["tl-x"]) * dpi / 25.4) / 65536);
      pic.height = static_cast<int>((static_cast<int64_t>(words_["br-y"] - words_["tl-y"]) * dpi / 25.4) / 65536);
      if (pic.width <= 0 || pic.height <= 0) return SCAN_INVAL;
      pic.pixels.assign(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height), 255);
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
          if (x % 32 == 0 || y % 32 == 0) pic.pixels[static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)] = 0;
    }
    const std::string &mode = strings_["mode"];
    int32_t depth = words_.count("depth") ? words_["depth"] : 8;
    bool colour = mode == "Color";
    bool bilevel = mode == "Lineart" || depth == 1;
    int padding = get_private_profile_int(section_.c_str(), "padding", 0, file_.c_str());
    frame_ = ScanFrame{};
    frame_.format = colour ? SCAN_FRAME_RGB : SCAN_FRAME_GRAY;
    frame_.depth = bilevel && !colour ? 1 : 8;
    frame_.pixels_per_line = pic.width;
    frame_.lines = pic.height;
    int32_t packed = frame_.depth == 1 ? (pic.width + 7) / 8 : pic.width * (colour ? 3 : 1);
    frame_.bytes_per_line = packed + std::max(padding, 0);
    data_.assign(static_cast<size_t>(frame_.bytes_per_line) * static_cast<size_t>(pic.height), 0);
    for (int y = 0; y < pic.height; ++y) {
      uint8_t *row = data_.data() + static_cast<size_t>(y) * static_cast<size_t>(frame_.bytes_per_line);
      for (int x = 0; x < pic.width; ++x) {
        const uint8_t *p = pic.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)) * static_cast<size_t>(pic.channels);
        int grey = pic.channels == 3 ? (p[0] + p[1] + p[2]) / 3 : p[0];
        if (colour) {
          for (int c = 0; c < 3; ++c) row[3 * x + c] = pic.channels == 3 ? p[c] : p[0];
        } else if (frame_.depth == 1) {
          if (grey < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else {
          row[x] = static_cast<uint8_t>(grey);
        }
      }
    }
    position_ = 0;
    started_ = true;
    read_all_ = false;
    return SCAN_GOOD;
  }

  std::string file_, section_;
  bool open_ = false, started_ = false, read_all_ = false, feeding_ = false;
  std::map<std::string, ScanOption> options_;
  std::map<std::string, int32_t> words_;
  std::map<std::string, std::string> strings_;
  ScanFrame frame_;
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ScanBackend> make_fake_backend() { return std::make_unique<FakeBackend>(); }

}  // namespace twain
