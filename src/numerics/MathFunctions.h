#pragma once

// Small numerical helpers: degree trigonometry, powers of two, decibels, phase unwrapping.

#include <vector>

namespace talv::math
{

double cos_deg(double deg);
double sin_deg(double deg);

// Smallest power of two not below n. 0, and any n above the largest power of two of
// the type, give 0 (the arithmetic wraps).
unsigned GetNextPower2(unsigned n);
unsigned long GetNextPower2(unsigned long n);
// True for 0 and every power of two.
bool IsPower2(unsigned n);

// 10 log10(x) for x > 1e-30, else -300 (also for NaN).
double ConvertDB(double x);

// Unwraps phases in place: a step above pi (or below -pi) from the previous corrected
// value shifts this and every later element by one 2 pi. A step of exactly pi is kept.
void UnwrapPhase(std::vector<double>& phases);

} // namespace talv::math
