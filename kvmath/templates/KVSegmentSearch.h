#pragma once
// Backtracking search for an ordered choice of segments, one per template line.
//
// A choice vector holds one entry per template line: 2 × segment index, + 1 when the
// segment is used reversed (it then runs from (x2, y2) to (x1, y1)). A negative
// entry marks a line without a segment.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"

// Pairwise limits for defaultCheckFunction. Each table has n × n entries indexed
// [k × n + j], k the line under test and j < k an earlier line. -1.0 in a double
// table means "no limit"; turnSign is +1 or -1, 0 for any turn. The tables belong to
// the structure from initDefaultCheckFunctionParams to clearDefaultCheckFunctionParams.
struct DefaultCheckFunctionParams
{
    int n;
    double* maxDist;  // gap from the earlier line's end to this line's start
    double* minDist;
    double* maxAngle; // radians, between the two directions
    double* minAngle;
    int* turnSign;
};

// Sets n and allocates the five tables: the limits at -1.0, the turns at 0.
KVMATH_EXPORT void initDefaultCheckFunctionParams(DefaultCheckFunctionParams& params, int n);
// Releases the tables; the caller's copy keeps dangling pointers and must not be used again.
KVMATH_EXPORT void clearDefaultCheckFunctionParams(DefaultCheckFunctionParams params);

// Check callback over the limits of a DefaultCheckFunctionParams* (param). A NaN
// limit never rejects; a turn is tested only for a pair with an angle limit.
KVMATH_EXPORT bool defaultCheckFunction(LinePP* segments, int* choice, int level, void* param);
// Best callback: prefers the strictly greater total segment length; ignores param.
KVMATH_EXPORT bool defaultBestFunction(LinePP* segments, int* candidate, int* currentBest, int lineCount,
                                       void* param);

// Depth-first search over choices of lineCount distinct segments, candidates in
// increasing entry order (forward only unless bothDirections), so complete choices
// come out in lexicographic order.
//
// `check` accepts (true) or rejects the partial choice whose entries 0..level are
// set, level being the line just placed. `best` (best mode only) returns true when
// the complete candidate shall replace the current best, whose entries are all
// negative before the first complete choice.
//
// A null `result` starts a new search: the array (lineCount entries, from new[]) is
// allocated and belongs to the caller from then on (delete[]). First-match mode
// (findBest false) returns true with the next complete choice in `result`; calling
// again with that array resumes after it, and false means no further choice exists
// (the array keeps the last one). Best mode visits the whole space in one call and
// keeps in `result` every candidate that `best` prefers to it; the return says
// whether any complete choice was found.
//
// False without a search when lineCount < 1, and for a resumed array that holds no
// complete choice (an entry below 0 or naming no segment).
KVMATH_EXPORT bool templateSearch(LinePP* segments, int segmentCount, int lineCount,
                                  bool (*check)(LinePP*, int*, int, void*), void* checkParam,
                                  bool (*best)(LinePP*, int*, int*, int, void*), void* bestParam, bool findBest,
                                  bool bothDirections, int*& result);
