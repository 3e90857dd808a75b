#pragma once
// Derivative-free minimisers of a function of n real variables.

#include "core/KVMathGlobal.h"

namespace KVMath {

// The objective: x holds the n variables (0-based); data is the caller's pointer,
// passed through untouched.
typedef double (*KVObjective)(double* x, void* data);

// Nelder-Mead downhill simplex from x. step: n initial step lengths, or null for a
// start simplex of x_k * 1.05 (0.00025 where x_k is 0). tol: the relative spread
// of the simplex values that counts as converged. iterations receives the number
// of objective evaluations after the start simplex (its n + 1 evaluations are not
// counted); the search fails once that count reaches maxIter.
// True on convergence, with x the best vertex. False at maxIter, with x the
// simplex's first vertex at that moment, which need not be its best one.
// n < 1: false at once, iterations 0, x untouched, f never called.
KVMATH_EXPORT bool fminsearch(KVObjective f, void* data, int n, double* x, double* step, double tol, int maxIter,
                              int& iterations);

// Simulated annealing from x, drawing from randu/randn. Runs while the temperature
// is above minTemperature; only a rejected move multiplies it by coolingFactor.
// iterations receives the number of trial moves. True when the temperature fell to
// minTemperature or below, false when maxIter moves were made first. x is the last
// accepted point. n < 1: false at once, iterations 0, f never called.
KVMATH_EXPORT bool simulatedAnnealingMinimization(KVObjective f, void* data, int n, double* x, double temperature,
                                                  double minTemperature, double coolingFactor, int maxIter,
                                                  int& iterations);

} // namespace KVMath
