#pragma once
// Checks of the vehicle records a result file carries beside its samples: the motion, navigation,
// world-motion and INS records, the element positions and the ping spacing. A record that is not a
// finite number, or a time no clock record can hold, is never written: the file is refused whole.

#include "numerics/PhysicalTypes.h"

#include <string>
#include <vector>

namespace talv
{

struct StaveParams;
struct BistaticStaveParams;

/// Seconds a record's time may lie from the run's start: about 32 years. The image's clock records
/// count nanoseconds since 1970 in 64 bits, which a time far beyond this would overflow.
inline constexpr double kMaxRecordSeconds = 1.0e9;

/// The kind of the first vehicle record that holds a value that is not a finite number, or a time
/// beyond kMaxRecordSeconds ("motion", "navigation", "world motion", "INS", "element position",
/// "ping spacing"); empty when every record is fit to be written.
std::string UnfitRecords(const StaveParams& params);
/// The same, then the ping times the file gives beside the records ("ping time").
std::string UnfitRecords(const StaveParams& params, const std::vector<Time>& pingTimes);
/// The same for the two platforms of a time series ("projector motion", "receiver INS", ...).
std::string UnfitRecords(const BistaticStaveParams& bistatic);

/// True when `unfit` is empty; otherwise logs "{part} - the {unfit} records hold values that are not
/// finite numbers or times beyond 1e+09 s; {file} is not written" and gives false.
bool RecordsWritable(const char* part, const std::string& unfit, const std::string& file);

} // namespace talv
