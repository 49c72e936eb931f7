/*
 * figure_groups.h: a group of three figures after a thousands comma, cut and read again.
 *
 *   FigureStep, figure_group_after_comma, figure_group_columns, path_read_figure_groups
 *
 * Touching or broken zeros after a thousands comma fall into cells that straddle them: half a
 * zero reads "c" or ")", a zero and two halves read "xx", three touching zeros read as one cell of
 * several letters ("20,000" read "20,CO)" or "20,ocX¥"). None of those cells offers a figure, so
 * nothing after segmentation can mend the word. When the chosen path reads figures, a comma and
 * then, to the word's end, cells about three figures wide that do not all read figures, that span
 * is cut into three cells of figure width and read again; when each of the three offers a
 * figure near its best reading (or reads a light zero's o), the path takes them, each with its
 * figure first. A comma lying in one cell with the zero after it ("20/300") is cut off first
 * where white parts it from the figures, and must read as a comma.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code) (segmentation_records.h).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_FIGURE_GROUPS_H
#define QUILLORA_ENGINE_RECOGNITION_FIGURE_GROUPS_H

#include <vector>

#include "engine/recognition/word_segmentation.h"

enum {
  FIGURE_NEAR = 16,        /* a figure reading at most this far behind a cell's best is near */
  FIGURE_GROUP_SCORE = 80  /* a figure of a group read again scores this or better */
};

/* One cell of a word's path: its ink columns, the single code of its best reading (0 for
 * several codes or none), how far behind the best its first figure reading stands (-1 none) and
 * whether it offers a comma near its best. */
struct FigureStep {
  int left = 0, right = 0;
  int best = 0;
  int figure_behind = -1;
  bool comma = false;
};

/* The first step of a group of three figures after a thousands comma that the steps misread:
 * one to three steps with near figures (figure_behind at most FIGURE_NEAR), a step with a comma,
 * then steps to the end, not all of them figures read first, spanning 2.5 to 3.5 times the
 * widest of those figures. Answers the index of the group's first step and sets *figure_width,
 * or answers -1. */
int figure_group_after_comma(const std::vector<FigureStep> &steps, int *figure_width);

/* The first step of a group of three figures whose thousands comma lies in the group's first cell
 * (figure_groups.cpp note 4): a step offering no near figure after one to three steps read as
 * figures first, when no step from it to the end offers a comma and they span 3 to 3.75 times the
 * widest of those figures (the first such step). Answers its index and sets *figure_width, or
 * answers -1. */
int figure_group_touching_comma(const std::vector<FigureStep> &steps, int *figure_width);

/* Where the figures after a comma start in a span's ink (ink counts of its columns): the first
 * run of ink columns, no wider than half a figure, then white, then ink 2.5 to 3.5 figures wide
 * to the end. Answers the first column of that ink and sets *mark_end to the column after the
 * run, or answers -1. */
int figure_group_comma_part(const std::vector<int> &ink, int figure_width, int *mark_end);

/* The two columns that cut a group of three figures (ink counts of its columns, from its first
 * ink column) into figures: the thinnest column within a quarter figure of each third, the one
 * nearer the third on a tie. Answers 0, or -1 when the group is too narrow to cut. */
int figure_group_columns(const std::vector<int> &ink, int figure_width, int columns[2]);

/* Reads a misread group of three figures after a thousands comma on the word's chosen path again
 * (see above). Answers 1 when the path changed, 0 when not, -1 after reporting. */
int path_read_figure_groups(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells);

#endif
