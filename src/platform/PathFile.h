#pragma once
// Path files: one local pose per line, x, y, depth (m, positive down), roll, pitch and yaw (degrees),
// separated by blanks or by any of ( ) , ; [ ] { }; empty lines are skipped. The whole file is refused at
// the first line that does not hold six numbers and nothing else.

#include "core/DataWords.h"
#include "numerics/PhysicalRanges.h"
#include "platform/Pose.h"

#include <array>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

/// The six numbers of one pose line and its line number (from 1, every line counted).
struct SPoseLine
{
    std::array<double, 6> m_Values{};
    int m_Line = 0;
};

/// How ReadPoseLines treats a text.
struct SPoseLineRules
{
    /// The first empty line ends the list (navigation files); else empty lines are skipped.
    bool m_bStopAtEmptyLine = false;
    /// Refuse a line whose third field (depth) is negative.
    bool m_bCheckDepth = true;
    /// Refuse a line whose first field is not a latitude (beyond +-90 degrees) or whose second is not a
    /// longitude (beyond +-360 degrees, which holds both the +-180 and the 0..360 form): navigation files.
    bool m_bFirstIsLatitude = false;
    /// Stop after this many lines have been read (none when negative; 0 keeps the first line).
    int m_MaxPoints = -1;
    /// Named in the warning when reading stops at an empty line with more data after it.
    std::string m_FileKind = "Motion file";
    /// The configuration key that named the file: named after each refusal (none when empty).
    std::string m_Key;
};

/// Reads pose lines. A line that is not six finite numbers (fewer, more, or a word that is not one) logs
/// "Motion file - Error reading line number {} of "{name}": ..." with what a line holds and what the line
/// has instead, a negative depth
/// (or a latitude beyond +-90 or a longitude beyond +-360) logs
/// "Motion file - Invalid value(s) in line number {} of "{name}": ..." with what is wrong, each with the
/// rules' key; both return false.
/// With `bound`, the list never grows past it: the lines past it are counted, not read, and a file of
/// more is refused by the bound (false).
bool ReadPoseLines(std::istream& in, const std::string& name, const SPoseLineRules& rules,
                   std::vector<SPoseLine>& out, const SEntryBound& bound = {});

/// The poses of a path-file text; empty on any failure.
std::vector<Dof> ReadPathStream(std::istream& in, const std::string& name);
/// The poses of a path file whose name ends in ".txt" (any case); empty on any failure. A folder is
/// refused as one, whatever its name. `key` (the configuration key that named the file) is named after
/// each refusal.
/// `bound` holds the poses as ReadPoseLines does.
std::vector<Dof> ReadPathFile(const std::string& name, const std::string& key = {},
                              const SEntryBound& bound = {});
/// The poses of a path file, whatever its extension; empty on any failure, a file holding no pose
/// included (refused as such).
std::vector<Dof> ReadPathFileText(const std::string& name, const std::string& key = {},
                                  const SEntryBound& bound = {});

/// Distance between the first two poses; 1 when there are fewer than two.
double PathAdvance(const std::vector<Dof>& path);

/// True when the file name ends in ".txt" (any case); else logs
/// "Motion file {} not understood - only .txt files accepted", with the key when one is given.
bool CheckMotionFileExtension(const std::string& name, const std::string& key = {});

} // namespace talv
