#pragma once
// X/Z tables from a target whose surface is a row of equal triangular teeth: the
// tooth tips (vertices) found in every frame carry X, one pitch per tooth from the
// track nearest the central window; Z comes from the frames, from a parabola
// through each frame's vertices, or from radial-basis surfaces through them.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"

#include <vector>

namespace KVMath {

// The X half of a 2000-row table from the vertex tracks (the Z half is left as it
// is); the vertices are written into the caller's vertex frame set. maxStep is the
// largest step in pixels between successive points of one track. False, with the
// table untouched, when no track crosses pixel row 240 inside the central window.
KVMATH_EXPORT bool calc_X(unsigned short** frames, double* positions, float xRange, float pitch, double maxStep,
                          unsigned short endFrame, unsigned short startFrame, unsigned short rightMargin,
                          unsigned short leftMargin, int* left, int* right, unsigned short* table,
                          unsigned short** vertexFrames, KVProfile* unused);

// A whole table (or, with radialBasis, a one-pixel table) from the vertices of a
// triangle target. exclusions (may be null): points (column, raw row) whose vertices
// are dropped. False, with the table untouched, when the vertices vanish within the
// first 500 frames after having been seen, or no central track exists.
KVMATH_EXPORT bool calc_XandZ_Triangles(unsigned short** frames, double* positions, float step, float zRange,
                                        float unused, float xRange, float pitch, unsigned short endFrame,
                                        unsigned short startFrame, unsigned short rightMargin,
                                        unsigned short leftMargin, int* left, int* right, unsigned short* table,
                                        unsigned short** vertexFrames, KVProfile* exclusions, bool parabola,
                                        bool radialBasis);

// Clears the vertex frame set and the Z map; nothing else. Always true.
KVMATH_EXPORT bool convert_Triangles2PxlWithTemplate(unsigned short** frames, unsigned short endFrame,
                                                     unsigned short startFrame, unsigned short rightMargin,
                                                     unsigned short leftMargin, float zRange, float step,
                                                     unsigned short** vertexFrames, unsigned short** zMap,
                                                     bool parabola);

// Vertex frames of frames startFrame … endFrame (inclusive), the vertex profiles
// (may be null; 1000) and, with the parabola flag, the Z map. Always true.
KVMATH_AUTOTEST_EXPORT bool convertTrianglesToVertexFrames(unsigned short** frames, unsigned short endFrame,
                                                           unsigned short startFrame, unsigned short rightMargin,
                                                           unsigned short leftMargin, float zRange, float step,
                                                           unsigned short** vertexFrames, unsigned short** zMap,
                                                           bool parabola, KVProfile* vertexProfiles);

// The half-pixel X map (648 × 1024) from the vertex tracks; pitch in the length unit.
KVMATH_AUTOTEST_EXPORT bool calcXFromVertexTracks(KVProfile* vertexProfiles, int left, int right, double pitch,
                                                  double xRange, unsigned short** xMap, double maxStep);

// Groups the points (x, y pairs) into tracks. The function allocates the outputs
// with new[]: the caller deletes each track and both arrays with delete[]. No
// points: null arrays and a count of 0.
KVMATH_AUTOTEST_EXPORT void groupPointsIntoTracks(const double* points, int count, double maxStep, int*** tracks,
                                                  int* trackCount, int** trackSizes);

// X of the 648 columns of a row between its nodes (−32768 elsewhere), extended to
// the edges when the nodes reach beyond columns 100 and 548.
KVMATH_AUTOTEST_EXPORT void interpolateRowX(const std::vector<double>& columns, const std::vector<double>& values,
                                            double* out);

// Radial-basis X and Z maps (cells 0-511 of each column) through the vertices of
// every fiftieth frame. False when the vertex frames have no central track.
KVMATH_AUTOTEST_EXPORT bool calcXandZByRadialBasis(unsigned short** vertexFrames, double step, double zRange,
                                                   double pitch, double xRange, unsigned short** xMap,
                                                   unsigned short** zMap);

} // namespace KVMath
