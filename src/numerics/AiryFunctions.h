#pragma once

// Airy functions Ai, Ai', Bi, Bi' by the system's own algorithms: a Maclaurin series,
// Bessel-function forms and asymptotic expansions. talv::math::Airy (GSL) is the
// routine for general use; these are a self-contained alternative.

namespace talv::math::internal
{

// Maclaurin series with 14 terms each; accurate for small |x|. Always true.
bool AiryPower(double x, double& ai, double& aip, double& bi, double& bip);
// x >= 0: Bessel I and K recurrences below xi = 30 (xi = 2/3 x^1.5), asymptotic above.
// Returns false and writes nothing for x < 0; a NaN x gives four NaN values.
bool AiryPosArg(double x, double& ai, double& aip, double& bi, double& bip);
// x <= 0: Bessel J recurrences below xi = 10, asymptotic above.
// Returns false and writes nothing for x > 0; a NaN x gives four NaN values.
bool AiryNegArg(double x, double& ai, double& aip, double& bi, double& bip);

} // namespace talv::math::internal
