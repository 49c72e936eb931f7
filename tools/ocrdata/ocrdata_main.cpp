/*
 * ocrdata_main.cpp: make_ocrdata, the program that makes the engine's recognition data.
 *
 *   make_ocrdata --fonts FILE --micr DIR --out DIR [--only NAME,...] [--threads N] [--report | --details] [--step N]
 *                [--scan-print MASK [--scan-groups MASK] [--scan-screen MARGIN] [--scan-budget N]]
 *                [--thresholded MASK [--thresholded-screen MARGIN]]
 *
 * Writes DIR/<NAME>.ocr for LATIN, GREEK, CYRILLIC, E13B and CMC7 (the resources compiled into the
 * engine) and DIR/<NAME>.shapes beside each (every record's section, size, class byte, text and
 * rows, for the tests that check what the loader reads back). With --report it also loads every
 * resource with the engine's loader and prints the classifier's accuracy on the held-out faces,
 * the comparison of clustered and flat trees and the time taken.
 *
 * --scan-print adds the scanned-print variants of scan_print.h whose bits MASK sets (bit k:
 * kScanPrints[k]) for the plain letters and digits, to LATIN only (the pages those variants were
 * measured on; screening them costs GREEK and CYRILLIC as much time again). The build's data has
 * none unless QUILLORA_OCRDATA_SCAN_PRINT asks for them (tools/ocrdata/CMakeLists.txt): each mix
 * tried read worse on degraded pages, the thresholded small-print variants too.
 * --scan-groups chooses the groups those renders go to (bits of ScanGroups in collect.h: 1 the
 * whole-character groups of 30 rows, 2 those of 10 rows, 4 the direct pass; default 3).
 * --scan-screen selects the clean shapes first and then keeps a damaged shape only where every
 * other label's clean shape lies more than MARGIN farther from it than its own label's nearest
 * (ScanScreen in assemble.h): within the labels' shares of the groups' caps, or with --scan-budget
 * on top of the clean shapes, at most N damaged shapes a label and group.
 *
 * --thresholded makes a sixth resource, LATINTHR: LATIN's shapes with the scanned-print variants
 * MASK (bits of kScanPrints) added. The engine reads with it only zones whose print was
 * thresholded at a low resolution and lost its hairlines, so that those variants never meet
 * ordinary print. Its damaged shapes pass a screen of their own (--thresholded-screen, margin 8 by
 * default), narrower than that of --scan-screen: the set meets only such print, so a damaged shape
 * need not keep as far from other letters' clean shapes as one read beside ordinary print. The
 * faces of the role "thresholded" in the font list (the Latin Modern faces of typeset documents,
 * whose hairlines are the thinnest) give LATINTHR their damaged renders alone: their clean
 * renders, hairlines and all, are print these zones never show. The other resources, and the
 * placement table all of them share, stay those of the build faces.
 *
 * Steps: every build face is rendered on its own thread (all glyphs of the three scripts it
 * covers); each resource then takes the candidates of its faces and glyphs in manifest order,
 * thins them group by group, builds the trees and the trailer tables and is packed.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/ocrdata/assemble.h"
#include "tools/ocrdata/collect.h"
#include "tools/ocrdata/evaluate.h"
#include "tools/ocrdata/glyph_source.h"
#include "tools/ocrdata/labels.h"
#include "tools/ocrdata/micr.h"
#include "tools/ocrdata/plan.h"
#include "tools/ocrdata/scan_print.h"

using namespace ocrdata;

namespace {

using Clock = std::chrono::steady_clock;

// The name of the thresholded set (--thresholded).
constexpr const char *kThresholdedName = "LATINTHR";
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Args {
  std::string fonts, out, micr_dir;
  std::set<std::string> only;
  int threads = 0;
  bool report = false;
  bool details = false;  // the report also lists every code and every confusion
  int step = 1;          // the report measures every step-th held-out image
  unsigned scan_prints = 0;  // the scanned-print variants to add (bits of kScanPrints)
  unsigned thresholded = 0;  // the variants of the thresholded set LATINTHR (0: no such set)
  unsigned scan_groups = SCAN_TO_LARGE | SCAN_TO_SMALL;
  ScanScreen screen;
  ScanScreen thresholded_screen{true, 8, 0};  // the screen of the thresholded set's damaged shapes
};

bool parse(int argc, char **argv, Args &a) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    auto value = [&](std::string &v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (k == "--fonts" && value(a.fonts)) continue;
    if (k == "--out" && value(a.out)) continue;
    if (k == "--micr" && value(a.micr_dir)) continue;
    if (k == "--threads" && value(v)) {
      a.threads = std::atoi(v.c_str());
      continue;
    }
    if (k == "--step" && value(v)) {
      a.step = std::max(1, std::atoi(v.c_str()));
      continue;
    }
    if ((k == "--scan-print" || k == "--thresholded") && value(v)) {
      char *end = nullptr;
      const unsigned long mask = std::strtoul(v.c_str(), &end, 0);
      if (end == v.c_str() || *end != '\0' || mask >= (1ul << std::size(kScanPrints))) return false;
      (k == "--scan-print" ? a.scan_prints : a.thresholded) = static_cast<unsigned>(mask);
      continue;
    }
    if (k == "--scan-groups" && value(v)) {
      char *end = nullptr;
      const unsigned long mask = std::strtoul(v.c_str(), &end, 0);
      if (end == v.c_str() || *end != '\0' || mask == 0 || mask > 7) return false;
      a.scan_groups = static_cast<unsigned>(mask);
      continue;
    }
    if ((k == "--scan-screen" || k == "--scan-budget" || k == "--thresholded-screen") && value(v)) {
      char *end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end != '\0' || n < 0 || n > 1000) return false;
      if (k == "--scan-screen") {
        a.screen.on = true;
        a.screen.margin = static_cast<int>(n);
      } else if (k == "--thresholded-screen") {
        a.thresholded_screen.margin = static_cast<int>(n);
      } else {
        a.screen.budget = static_cast<int>(n);
      }
      continue;
    }
    if (k == "--only" && value(v)) {
      std::stringstream s(v);
      std::string name;
      while (std::getline(s, name, ',')) a.only.insert(name);
      continue;
    }
    if (k == "--report" || k == "--details") {
      a.report = true;
      a.details = a.details || k == "--details";
      continue;
    }
    return false;
  }
  return !a.fonts.empty() && !a.out.empty() && !a.micr_dir.empty();
}

bool write_file(const std::string &path, const void *data, size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

// One line per record: section, height, width, class byte, text, rows in hexadecimal.
bool write_shapes(const std::string &path, const BuiltResource &r) {
  std::ostringstream o;
  for (size_t s = 0; s < r.container.sections.size(); ++s)
    for (const auto &shape : r.container.sections[s].shapes) {
      o << s << ' ' << shape.height << ' ' << shape.width << ' ' << int(shape.class_byte) << ' ' << shape.text;
      char hex[16];
      for (uint32_t row : shape.rows) {
        std::snprintf(hex, sizeof hex, " %08x", row);
        o << hex;
      }
      o << '\n';
    }
  const std::string text = o.str();
  return write_file(path, text.data(), text.size());
}

template <typename F>
void parallel_for(int n, int threads, F f) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(1, std::min(threads, n)); ++t)
    pool.emplace_back([&] {
      for (int i = next++; i < n; i = next++) f(i);
    });
  for (auto &th : pool) th.join();
}

bool wanted(const Args &a, int resource) { return a.only.empty() || a.only.count(resource_name(resource)) > 0; }

}  // namespace

int main(int argc, char **argv) {
  Args args;
  if (!parse(argc, argv, args)) {
    std::fprintf(stderr, "usage: make_ocrdata --fonts FILE --micr DIR --out DIR [--only NAME,...] [--threads N] [--report | --details] [--step N] [--scan-print MASK] [--scan-groups MASK] [--scan-screen MARGIN] [--scan-budget N] [--thresholded MASK] [--thresholded-screen MARGIN]\n");
    return 2;
  }
  const int threads = args.threads > 0 ? args.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto start = Clock::now();
  std::vector<FaceInfo> faces;
  std::string error;
  if (!load_manifest(args.fonts, faces, &error)) {
    std::fprintf(stderr, "make_ocrdata: %s\n", error.c_str());
    return 1;
  }
  for (const FaceInfo &f : faces) {
    GlyphSource probe;
    if (!probe.open(f.path)) {
      std::fprintf(stderr, "make_ocrdata: cannot open font %s (install scripts/deps/ocrdata.list)\n", f.path.c_str());
      return 1;
    }
  }

  const int scripts[3] = {RES_LATIN, RES_GREEK, RES_CYRILLIC};
  const int bits[3] = {SCRIPT_BIT_LATIN, SCRIPT_BIT_GREEK, SCRIPT_BIT_CYRILLIC};
  std::vector<std::vector<SourceGlyph>> reps(3);
  std::vector<std::set<unsigned>> rep_points(3);
  bool any_script = false;
  for (int i = 0; i < 3; ++i) {
    reps[i] = repertoire(scripts[i]);
    for (const auto &g : reps[i]) rep_points[i].insert(g.code_point);
    any_script = any_script || wanted(args, scripts[i]);
  }
  const ResourcePlan lgc = resource_plan(RES_LATIN);

  // Rendering: every build face on its own thread.
  std::vector<FaceHarvest> harvests(faces.size());
  if (any_script) {
    parallel_for(static_cast<int>(faces.size()), threads, [&](int i) {
      const FaceInfo &f = faces[i];
      if (f.held_out) return;
      HarvestOptions opt;
      opt.plan = &lgc;
      opt.scan_prints = args.scan_prints | args.thresholded;
      opt.scan_groups = args.scan_groups;
      std::set<unsigned> seen;
      for (int s = 0; s < 3; ++s)
        if ((f.scripts & bits[s]) && wanted(args, scripts[s]))
          for (const auto &g : reps[s])
            if (seen.insert(g.code_point).second) opt.glyphs.push_back(g);
      const FaceInfo *upright = nullptr;
      for (const FaceInfo &u : faces)
        if (f.italic && !u.held_out && u.thresholded_only == f.thresholded_only && !u.italic && u.bold == f.bold &&
            u.family == f.family)
          upright = &u;
      harvests[i] = harvest_face(f, upright, opt);
    });
  }
  long renders = 0, decomposed = 0, whole_accented = 0, candidates = 0;
  PlacementTable placements;
  for (size_t i = 0; i < harvests.size(); ++i) {
    const FaceHarvest &h = harvests[i];
    renders += h.renders;
    decomposed += h.decomposed;
    whole_accented += h.whole_accented;
    candidates += static_cast<long>(h.candidates.size());
    if (faces[i].thresholded_only) continue;  // the common placements stay those of the build faces
    for (const Placement &p : h.placements)
      if (p.scan_bits == 0 || (p.scan_bits & args.scan_prints) != 0) placements.add(p);
  }
  const std::vector<uint8_t> common = placements.bytes();
  std::printf("make_ocrdata: %ld renders (%ld accented letters taken apart, %ld kept whole), %ld candidates, %.1f s\n",
              renders, decomposed, whole_accented, candidates, seconds_since(start));

  std::vector<BuiltResource> built(RES_COUNT);
  std::vector<std::vector<std::vector<Candidate>>> kepts(RES_COUNT);
  std::vector<GeometrySet> geos(RES_COUNT);
  std::vector<bool> made(RES_COUNT, false);
  for (int s = 0; s < 3; ++s) {
    const int resource = scripts[s];
    if (!wanted(args, resource)) continue;
    const auto t0 = Clock::now();
    std::vector<Candidate> cands;
    for (size_t i = 0; i < faces.size(); ++i) {
      if (faces[i].held_out || faces[i].thresholded_only || !(faces[i].scripts & bits[s])) continue;
      for (const Candidate &c : harvests[i].candidates)
        if (rep_points[s].count(static_cast<unsigned>(c.source)) &&
            (!c.scanned || (resource == RES_LATIN && (c.scan_bits & args.scan_prints) != 0)))
          cands.push_back(c);
    }
    SelectStats stats;
    kepts[resource] = select_shapes(lgc, cands, threads, &stats, args.screen);
    if (stats.scanned > 0)
      std::printf("%s: scanned print: %ld candidates, %ld shapes kept, %.1f s\n", resource_name(resource), stats.scanned,
                  stats.scanned_kept, seconds_since(t0));
    const auto &kept = kepts[resource];
    geos[resource] = script_geometry(resource, faces, &error);
    const GeometrySet &geo = geos[resource];
    if (geo.count == 0 || !assemble_resource(resource, lgc, kept, common, geo, true, built[resource], &error)) {
      std::fprintf(stderr, "make_ocrdata: %s: %s\n", resource_name(resource), error.c_str());
      return 1;
    }
    made[resource] = true;
    std::printf("%s: %ld candidates, %ld shapes kept (%ld bitmaps under two labels), %zu bytes, %.1f s\n",
                resource_name(resource), stats.candidates, stats.kept, stats.same_bitmap_other_label,
                built[resource].blob.size(), seconds_since(t0));

    for (const std::string &n : built[resource].notes) std::printf("  %s\n", n.c_str());
  }
  // The thresholded set: LATIN's candidates with the variants of print thresholded at a low
  // resolution, which the engine reads only zones of such print with.
  BuiltResource thresholded;
  if (args.thresholded != 0 && made[RES_LATIN]) {
    const auto t0 = Clock::now();
    std::vector<Candidate> cands;
    for (size_t i = 0; i < faces.size(); ++i) {
      if (faces[i].held_out || !(faces[i].scripts & SCRIPT_BIT_LATIN)) continue;
      for (const Candidate &c : harvests[i].candidates)
        if (rep_points[0].count(static_cast<unsigned>(c.source)) && (c.scanned || !faces[i].thresholded_only) &&
            (!c.scanned || (c.scan_bits & (args.scan_prints | args.thresholded)) != 0))
          cands.push_back(c);
    }
    SelectStats stats;
    const auto kept = select_shapes(lgc, cands, threads, &stats, args.thresholded_screen);
    if (!assemble_resource(RES_LATIN, lgc, kept, common, geos[RES_LATIN], true, thresholded, &error)) {
      std::fprintf(stderr, "make_ocrdata: %s: %s\n", kThresholdedName, error.c_str());
      return 1;
    }
    std::printf("%s: %ld candidates, %ld shapes kept (%ld of thresholded print), %zu bytes, %.1f s\n", kThresholdedName,
                stats.candidates, stats.kept, stats.scanned_kept, thresholded.blob.size(), seconds_since(t0));
  }
  for (int resource : {RES_E13B, RES_CMC7}) {
    if (!wanted(args, resource)) continue;
    if (!make_micr(resource, args.micr_dir, built[resource], &error)) {
      std::fprintf(stderr, "make_ocrdata: %s: %s\n", resource_name(resource), error.c_str());
      return 1;
    }
    made[resource] = true;
    std::printf("%s: %zu bytes\n", resource_name(resource), built[resource].blob.size());
    for (const std::string &n : built[resource].notes) std::printf("  %s\n", n.c_str());
  }
  for (int r = 0; r < RES_COUNT; ++r) {
    if (!made[r]) continue;
    const std::string base = args.out + "/" + resource_name(r);
    if (!write_file(base + ".ocr", built[r].blob.data(), built[r].blob.size()) || !write_shapes(base + ".shapes", built[r])) {
      std::fprintf(stderr, "make_ocrdata: cannot write %s\n", base.c_str());
      return 1;
    }
  }
  if (!thresholded.blob.empty()) {
    const std::string base = args.out + "/" + kThresholdedName;
    if (!write_file(base + ".ocr", thresholded.blob.data(), thresholded.blob.size()) || !write_shapes(base + ".shapes", thresholded)) {
      std::fprintf(stderr, "make_ocrdata: cannot write %s\n", base.c_str());
      return 1;
    }
  }
  std::printf("make_ocrdata: generation %.1f s on %d threads\n", seconds_since(start), threads);
  if (!args.report) return 0;

  // The report: held-out accuracy, flat against clustered trees.
  for (int s = 0; s < 3; ++s) {
    const int resource = scripts[s];
    if (!made[resource]) continue;
    const auto t0 = Clock::now();
    OcrData *set = load_blob(built[resource].blob);
    std::vector<uint8_t> allowed = allowed_table(resource);
    if (set == nullptr || !prepare_for(set, allowed)) {
      std::fprintf(stderr, "make_ocrdata: %s does not load\n", resource_name(resource));
      return 1;
    }
    const auto images = held_out_images(resource, faces, kHeldOutReportSizes, args.step);
    const Accuracy acc = measure(set, images);
    std::printf("%s held out: %s (%.1f s)\n  worst: %s\n", resource_name(resource), acc.summary().c_str(),
                seconds_since(t0), acc.worst(20).c_str());
    if (args.details)
      for (const auto &[code, n] : acc.per_truth)
        std::printf("  %s %ld/%ld %.1f\n", code_text(code).c_str(), n.second, n.first, acc.share(n.second, n.first));
    if (args.details) {
      for (const auto &[key, n] : acc.per_render)
        std::printf("  %s: %ld/%ld %.1f\n", key.c_str(), n.second, n.first, acc.share(n.second, n.first));
      std::printf("  all: %s\n", acc.worst(400).c_str());
      std::printf("  plain letters and digits at 10 and 12 pt: %s\n", acc.worst_10_12(100).c_str());
    }
    ocrdata_free(set);
    // Flat trees on the same shapes: every enabled shape is compared.
    std::vector<TestImage> measured, sample;
    for (const TestImage &t : images)
      if (t.measured) measured.push_back(t);
    for (size_t i = 0; i < measured.size(); i += std::max<size_t>(1, measured.size() / 3000)) sample.push_back(measured[i]);
    BuiltResource flat;
    if (!assemble_resource(resource, lgc, kepts[resource], common, geos[resource], false, flat, &error)) return 1;
    OcrData *flat_set = load_blob(flat.blob);
    OcrData *tree_set = load_blob(built[resource].blob);
    std::vector<uint8_t> allowed_flat = allowed_table(resource), allowed_tree = allowed_table(resource);
    if (flat_set == nullptr || tree_set == nullptr) return 1;
    prepare_for(flat_set, allowed_flat);
    const Accuracy flat_acc = measure(flat_set, sample);
    long flat_compared = 0, tree_compared = 0;
    for (const TestImage &t : sample) flat_compared += compared_shapes(flat_set, t.image);
    prepare_for(tree_set, allowed_tree);
    const Accuracy tree_acc = measure(tree_set, sample);
    for (const TestImage &t : sample) tree_compared += compared_shapes(tree_set, t.image);
    for (int budget : {2, 4}) {
      WalkWork work;
      for (const TestImage &t : sample) work += walk_work(tree_set, t.image, budget);
      const double n = static_cast<double>(sample.size());
      std::printf("  walk at budget %d per image: %.1f families opened, %.1f nodes costed, %.1f mask lines, "
                  "%.1f shapes listed\n",
                  budget, work.families / n, work.costed / n, work.lines / n, work.listed / n);
    }
    const Agreement agree = agreement(flat_acc, tree_acc);
    std::printf("  flat against clustered on %zu images: top-1 %.2f %% against %.2f %%, same first reading %.2f %% "
                "(%.2f %% a first reading tied at the flat tree's best score), "
                "shapes compared per image %.0f against %.0f (%.1f times fewer)\n",
                sample.size(), flat_acc.share(flat_acc.top1, flat_acc.total), tree_acc.share(tree_acc.top1, tree_acc.total),
                agree.same, agree.tied, double(flat_compared) / sample.size(),
                double(tree_compared) / sample.size(), tree_compared > 0 ? double(flat_compared) / tree_compared : 0.0);
    ocrdata_free(flat_set);
    ocrdata_free(tree_set);
  }
  std::printf("make_ocrdata: done in %.1f s\n", seconds_since(start));
  return 0;
}
